// Reductions, resampling, the YUV conversions, ambient occlusion and the
// float scale. Compiled after Filter.hlsl.

// f[2i], f[2i + 1] = sample offset i in texture space from the output
// pixel's centre; each linear sample averages a 2 x 2 block, so DOWNSCALE
// (2, 4 or 8) samples give the mean of the f x f block.
#define DOWN_TAP(offset) source.Sample(sourceSampler, input.uv0 + (offset))
float4 FilterDownScale(PassIn input) : SV_Target0 {
#if DOWNSCALE == 2
  return DOWN_TAP(f[0].xy);
#elif DOWNSCALE == 4
  return 0.25 * (DOWN_TAP(f[0].xy) + DOWN_TAP(f[0].zw) + DOWN_TAP(f[1].xy) + DOWN_TAP(f[1].zw));
#else
  float4 sum = DOWN_TAP(f[0].xy) + DOWN_TAP(f[0].zw) + DOWN_TAP(f[1].xy) + DOWN_TAP(f[1].zw);
  sum += DOWN_TAP(f[2].xy) + DOWN_TAP(f[2].zw) + DOWN_TAP(f[3].xy) + DOWN_TAP(f[3].zw);
  sum += DOWN_TAP(f[4].xy) + DOWN_TAP(f[4].zw) + DOWN_TAP(f[5].xy) + DOWN_TAP(f[5].zw);
  sum += DOWN_TAP(f[6].xy) + DOWN_TAP(f[6].zw) + DOWN_TAP(f[7].xy) + DOWN_TAP(f[7].zw);
  return sum / 16.0;
#endif
}

// The eight coordinate sets of a pass with its own vertices, as the
// eight-texcoord copy vertex shader hands them on.
struct PassIn8 {
  float4 position : SV_POSITION;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
  float2 uv2 : TEXCOORD2;
  float2 uv3 : TEXCOORD3;
  float2 uv4 : TEXCOORD4;
  float2 uv5 : TEXCOORD5;
  float2 uv6 : TEXCOORD6;
  float2 uv7 : TEXCOORD7;
};

// Resampling over a neighbourhood of texel centres: f[0] = (tw, th, step).
// The texels are read at their centres (nearest sampling), so an output
// pixel that falls on a texel centre gives that texel. (A macro's
// parameters do not reach the arguments of a macro it calls here.)
#define ROW4(rw, ru, rv) ((rw).x * source.Sample(sourceSampler, float2((ru).x, rv)) + (rw).y * source.Sample(sourceSampler, float2((ru).y, rv)) + (rw).z * source.Sample(sourceSampler, float2((ru).z, rv)) + (rw).w * source.Sample(sourceSampler, float2((ru).w, rv)))

// Catmull-Rom weights of the texels at -1, 0, 1, 2 from the one at or left
// of the sample point, t its distance from that one.
#define CUBIC_WEIGHTS(ct) (0.5 * float4(((2.0 - (ct)) * (ct) - 1.0) * (ct), (3.0 * (ct) - 5.0) * (ct) * (ct) + 2.0, ((4.0 - 3.0 * (ct)) * (ct) + 1.0) * (ct), ((ct) - 1.0) * (ct) * (ct)))

// Set 4 holds the sample point half a texel left and 1.5 texels up.
float4 FilterBicubic(PassIn8 input) : SV_Target0 {
  const float2 p = input.uv4 * f[0].xy + float2(0.0, 1.0);
  const float2 at = floor(p);
  const float2 t = p - at;
  const float4 wx = CUBIC_WEIGHTS(t.x);
  const float4 wy = CUBIC_WEIGHTS(t.y);
  const float4 u = (at.x + float4(-0.5, 0.5, 1.5, 2.5)) / f[0].x;
  const float4 v = (at.y + float4(-0.5, 0.5, 1.5, 2.5)) / f[0].y;
  return wy.x * ROW4(wx, u, v.x) + wy.y * ROW4(wx, u, v.y) + wy.z * ROW4(wx, u, v.z) + wy.w * ROW4(wx, u, v.w);
}

// Lanczos weights of radius 3 at the distances `distances` (0 to 3),
// into `weights`. This compiler has no sine: sin(pi d) is 3 s - 4 s^3 of
// s = sin(pi d / 3), and that angle is folded into [0, pi / 2] for a
// series good to 4e-6.
#define PI 3.14159265
#define LANCZOS_WEIGHTS(weights, distances) { const float3 ld = max(abs(distances), 1.0e-4); const float3 la = min(PI / 3.0 * ld, PI - PI / 3.0 * ld); const float3 l2 = la * la; const float3 ls = la * (1.0 + l2 * (-1.0 / 6.0 + l2 * (1.0 / 120.0 + l2 * (-1.0 / 5040.0 + l2 / 362880.0)))); weights = 3.0 * ls * ls * (3.0 - 4.0 * ls * ls) / (PI * PI * ld * ld); }
#define ROW3(qw, qu, qv) ((qw).x * source.Sample(sourceSampler, float2((qu).x, qv)) + (qw).y * source.Sample(sourceSampler, float2((qu).y, qv)) + (qw).z * source.Sample(sourceSampler, float2((qu).z, qv)))

// Set 0 holds the sample point half a texel left and 2.5 texels up; the
// weights of the six texels of each direction are normalised.
float4 FilterLanczos3(PassIn8 input) : SV_Target0 {
  const float2 p = input.uv0 * f[0].xy + float2(0.0, 2.0);
  const float2 at = floor(p);
  const float2 t = p - at;
  float3 xa, xb, ya, yb;
  LANCZOS_WEIGHTS(xa, t.x + float3(2.0, 1.0, 0.0))
  LANCZOS_WEIGHTS(xb, float3(1.0, 2.0, 3.0) - t.x)
  LANCZOS_WEIGHTS(ya, t.y + float3(2.0, 1.0, 0.0))
  LANCZOS_WEIGHTS(yb, float3(1.0, 2.0, 3.0) - t.y)
  const float xs = dot(xa + xb, float3(1.0, 1.0, 1.0));
  const float ys = dot(ya + yb, float3(1.0, 1.0, 1.0));
  xa /= xs;
  xb /= xs;
  ya /= ys;
  yb /= ys;
  const float3 ua = (at.x + float3(-1.5, -0.5, 0.5)) / f[0].x;
  const float3 ub = (at.x + float3(1.5, 2.5, 3.5)) / f[0].x;
  const float3 va = (at.y + float3(-1.5, -0.5, 0.5)) / f[0].y;
  const float3 vb = (at.y + float3(1.5, 2.5, 3.5)) / f[0].y;
  return ya.x * (ROW3(xa, ua, va.x) + ROW3(xb, ub, va.x)) + ya.y * (ROW3(xa, ua, va.y) + ROW3(xb, ub, va.y)) +
         ya.z * (ROW3(xa, ua, va.z) + ROW3(xb, ub, va.z)) + yb.x * (ROW3(xa, ua, vb.x) + ROW3(xb, ub, vb.x)) +
         yb.y * (ROW3(xa, ua, vb.y) + ROW3(xb, ub, vb.y)) + yb.z * (ROW3(xa, ua, vb.z) + ROW3(xb, ub, vb.z));
}

// YUV to RGB, full-range BT.601 with the luma not offset, in the software
// rule's fixed-point factors. The luma is the first byte of a source pixel:
// f[1] picks it (blue of a colour texture, red of a one- or two-channel
// one). The chroma graph (CHROMA_GRAPH, the second texture at the source
// coordinates times f[0].xy) holds U in its first byte, which f[2] picks,
// and V in green. Without one the source pixel carries its own chroma, U in
// green and V in red. RIGHT_ALPHA: the alpha is the red value of the luma
// and V half the used width further right (f[0].z in the source, f[0].w in
// the chroma graph).
#define CHROMA_ZERO (128.0 / 255.0)
#define RED_OF(luma, red) saturate((luma) + 1.40198 * ((red) - CHROMA_ZERO))
float4 FilterYuvToRgb(PassIn input) : SV_Target0 {
  const float4 c = source.Sample(sourceSampler, input.uv0);
  const float luma = dot(c, f[1]);
#if CHROMA_GRAPH
  const float4 pair = second.Sample(secondSampler, input.uv0 * f[0].xy);
  const float2 chroma = float2(dot(pair, f[2]), pair.g) - CHROMA_ZERO;
#else
  const float2 chroma = c.gr - CHROMA_ZERO;
#endif
  const float3 rgb = saturate(float3(luma + 1.40198 * chroma.y, luma - 0.34399 * chroma.x - 0.71399 * chroma.y,
                                     luma + 1.77197 * chroma.x));
#if RIGHT_ALPHA
  const float4 right = source.Sample(sourceSampler, input.uv0 + float2(f[0].z, 0.0));
#if CHROMA_GRAPH
  const float alpha =
      RED_OF(dot(right, f[1]), second.Sample(secondSampler, input.uv0 * f[0].xy + float2(f[0].w, 0.0)).g);
#else
  const float alpha = RED_OF(dot(right, f[1]), right.r);
#endif
#else
  const float alpha = 1.0;
#endif
  return float4(rgb, alpha);
}

// Every channel scaled by f[0] and moved by f[1].
float4 FilterFloatColorScale(PassIn input) : SV_Target0 {
  return source.Sample(sourceSampler, input.uv0) * f[0] + f[1];
}

// Ambient occlusion in three passes over the depth texture (second
// texture; 1.0 is the far plane, where nothing is occluded).
// Pass 0: f[0] = (radius, range, bias, strength) in view units, f[1] =
// (near, far, tw, th), f[2..5] the projection's columns, f[6..9] the
// inverse's, f[10..73] the kernel (x, y, z > 0, 1). Each kernel vector,
// turned into the surface's frame (normal from the depth's slopes, a
// tangent turned by the 4 x 4 noise texture's value as a cosine), is a point near the
// pixel's view position; it counts as occluded when the depth buffer holds
// a surface in front of it by more than the bias, weighed down when that
// surface is further than the range from the pixel. The result is the
// occluded share times the strength, in every colour channel.
#define VIEW_AT(vat, vdepth) float4(dot(float4((vat).x * 2.0 - 1.0, 1.0 - (vat).y * 2.0, vdepth, 1.0), f[6]), dot(float4((vat).x * 2.0 - 1.0, 1.0 - (vat).y * 2.0, vdepth, 1.0), f[7]), dot(float4((vat).x * 2.0 - 1.0, 1.0 - (vat).y * 2.0, vdepth, 1.0), f[8]), dot(float4((vat).x * 2.0 - 1.0, 1.0 - (vat).y * 2.0, vdepth, 1.0), f[9]))
#define OCCLUSION_TAP(k0, k1, k2, k3) { const float4 kernel = (k0) * phase.x + (k1) * phase.y + (k2) * phase.z + (k3) * phase.w; const float4 q = float4(p + (tangent * kernel.x + bitangent * kernel.y + normal * kernel.z) * f[0].x, 1.0); const float w = dot(q, f[5]); const float2 hitClip = float2(dot(q, f[2]), dot(q, f[3])) / w; const float4 hitNdc = float4(hitClip, second.Sample(secondSampler, hitClip * float2(0.5, -0.5) + 0.5).r, 1.0); const float z = dot(hitNdc, f[8]) / dot(hitNdc, f[9]); occlusion += (float)(z < q.z - f[0].z) * saturate(f[0].y / max(abs(p.z - z), 1.0e-6)); }
float4 FilterSSAO(PassIn input) : SV_Target0 {
  const float depth = second.Sample(secondSampler, input.uv1).r;
  const float4 view = VIEW_AT(input.uv1, depth);
  const float3 p = view.xyz / view.w;
  // The slopes from the next texels right and down (no derivatives here).
  const float2 rightAt = input.uv1 + float2(1.0 / f[1].z, 0.0);
  const float2 downAt = input.uv1 + float2(0.0, 1.0 / f[1].w);
  const float4 right = VIEW_AT(rightAt, second.Sample(secondSampler, rightAt).r);
  const float4 down = VIEW_AT(downAt, second.Sample(secondSampler, downAt).r);
  const float3 normal = normalize(cross(right.xyz / right.w - p, down.xyz / down.w - p));
  const float turnX = third.Sample(thirdSampler, input.uv1 * f[1].zw * 0.25).r;
  const float3 turn = float3(turnX, pow(saturate(1.0 - turnX * turnX), 0.5), 0.0);
  const float3 tangent = normalize(turn - normal * dot(turn, normal));
  const float3 bitangent = cross(normal, tangent);
  float occlusion = 0.0;
  // Each pixel of a 2 x 2 block takes every fourth kernel vector from its
  // own start, so the block uses all 64 and the blur pass mixes them.
  const float2 odd = (float2)(input.position.xy * 0.5 - floor(input.position.xy * 0.5) > 0.25);
  const float4 phase = float4((1.0 - odd.x) * (1.0 - odd.y), odd.x * (1.0 - odd.y), (1.0 - odd.x) * odd.y, odd.x * odd.y);
  OCCLUSION_TAP(f[10], f[11], f[12], f[13]) OCCLUSION_TAP(f[14], f[15], f[16], f[17])
  OCCLUSION_TAP(f[18], f[19], f[20], f[21]) OCCLUSION_TAP(f[22], f[23], f[24], f[25])
  OCCLUSION_TAP(f[26], f[27], f[28], f[29]) OCCLUSION_TAP(f[30], f[31], f[32], f[33])
  OCCLUSION_TAP(f[34], f[35], f[36], f[37]) OCCLUSION_TAP(f[38], f[39], f[40], f[41])
  OCCLUSION_TAP(f[42], f[43], f[44], f[45]) OCCLUSION_TAP(f[46], f[47], f[48], f[49])
  OCCLUSION_TAP(f[50], f[51], f[52], f[53]) OCCLUSION_TAP(f[54], f[55], f[56], f[57])
  OCCLUSION_TAP(f[58], f[59], f[60], f[61]) OCCLUSION_TAP(f[62], f[63], f[64], f[65])
  OCCLUSION_TAP(f[66], f[67], f[68], f[69]) OCCLUSION_TAP(f[70], f[71], f[72], f[73])
  const float share = saturate(occlusion / 16.0 * f[0].w) * (float)(depth < 1.0);
  return float4(share, share, share, 1.0);
}

// Pass 1: the occlusion (source) averaged over the 4 x 4 texels around the
// pixel whose depth lies within f[0].x of the pixel's; f[1] = (tw, th).
#define BLUR_TAP(bx, by) { const float close = (float)(abs(second.Sample(secondSampler, input.uv1 + float2(bx, by) / f[1].xy).r - depth) < f[0].x); sum += close * source.Sample(sourceSampler, input.uv0 + float2(bx, by) / f[1].xy).r; count += close; }
float4 FilterSSAOBlur(PassIn input) : SV_Target0 {
  const float depth = second.Sample(secondSampler, input.uv1).r;
  float sum = 0.0;
  float count = 0.0;
  BLUR_TAP(-2.0, -2.0) BLUR_TAP(-1.0, -2.0) BLUR_TAP(0.0, -2.0) BLUR_TAP(1.0, -2.0)
  BLUR_TAP(-2.0, -1.0) BLUR_TAP(-1.0, -1.0) BLUR_TAP(0.0, -1.0) BLUR_TAP(1.0, -1.0)
  BLUR_TAP(-2.0, 0.0) BLUR_TAP(-1.0, 0.0) BLUR_TAP(0.0, 0.0) BLUR_TAP(1.0, 0.0)
  BLUR_TAP(-2.0, 1.0) BLUR_TAP(-1.0, 1.0) BLUR_TAP(0.0, 1.0) BLUR_TAP(1.0, 1.0)
  const float share = sum / max(count, 1.0);
  return float4(share, share, share, 1.0);
}

// Pass 2: the mix graph's colour (second texture) moved towards the
// occlusion colour f[0].rgb by the blurred share times the power f[1].x.
float4 FilterSSAOMix(PassIn input) : SV_Target0 {
  const float4 c = second.Sample(secondSampler, input.uv1);
  const float k = saturate(source.Sample(sourceSampler, input.uv0).r * f[1].x);
  return float4(lerp(c.rgb, f[0].rgb, k), c.a);
}
