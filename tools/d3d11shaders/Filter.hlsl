// The image filters' pixel shaders, one file each in the filter shader
// archive, drawn over the pass source as one quad by the shader blit (its
// copy vertex shader gives the texture coordinates). Constants are the
// filter constant buffer's floats f[0], f[1], ...; PMA builds take
// premultiplied colour in and give it out, running the rule on straight
// colour. The shader tool compiles this file followed by the other filter
// files as one source, so what is declared here serves them all.
Texture2D source : register(t0);
SamplerState sourceSampler : register(s0);
// The second texture (gamma table, map, chroma, blend graph, depth) and the
// third (noise); their coordinates are uv1 where the blit places them.
Texture2D second : register(t1);
SamplerState secondSampler : register(s1);
Texture2D third : register(t2);
SamplerState thirdSampler : register(s2);

cbuffer FilterConstants : register(b3) {
  float4 f[80];
};

struct PassIn {
  float4 position : SV_POSITION;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
};

// Straight colour of a sample in whole levels, as the software rule's
// divide table gives it (a clear pixel of a PMA image stays black), and the
// result premultiplied again.
#if PMA
#define STRAIGHT(c) float4(min(floor((c).rgb / max((c).a, 1.0e-6) * 255.0 + 1.0e-3), 255.0) / 255.0, (c).a)
#define PREMULTIPLIED(c) float4((c).rgb * (c).a, (c).a)
#else
#define STRAIGHT(c) (c)
#define PREMULTIPLIED(c) (c)
#endif

// f[0] = (0.299, 0.587, 0.114, 0), f[1] = the tint added to the grey.
float4 FilterMono(PassIn input) : SV_Target0 {
  const float4 c = source.Sample(sourceSampler, input.uv0);
  const float y = dot(c.rgb, f[0].xyz);
  return float4(saturate(y + f[1].xyz), c.a);
}

float4 FilterInvert(PassIn input) : SV_Target0 {
  const float4 c = STRAIGHT(source.Sample(sourceSampler, input.uv0));
  return PREMULTIPLIED(float4(1.0 - c.rgb, c.a));
}

float4 FilterPremultipliedAlpha(PassIn input) : SV_Target0 {
  const float4 c = source.Sample(sourceSampler, input.uv0);
  return float4(c.rgb * c.a, c.a);
}

// A clear pixel has no colour to recover and stays black.
float4 FilterInterpolatedAlpha(PassIn input) : SV_Target0 {
  const float4 c = source.Sample(sourceSampler, input.uv0);
  return float4(saturate(c.rgb / max(c.a, 1.0e-6)), c.a);
}

// f[0] = (min, 1 / (max - min), after-min, after-max): each channel scaled
// from [min, max] onto [0, 1], through the 256 x 1 gamma table (every byte
// of texel i the gamma of i), onto the after range.
float4 FilterLevel(PassIn input) : SV_Target0 {
  const float4 c = STRAIGHT(source.Sample(sourceSampler, input.uv0));
  const float3 v = saturate((c.rgb - f[0].x) * f[0].y);
  const float3 g = float3(second.Sample(secondSampler, float2(v.r, 0.5)).r,
                          second.Sample(secondSampler, float2(v.g, 0.5)).r,
                          second.Sample(secondSampler, float2(v.b, 0.5)).r);
  return PREMULTIPLIED(float4(f[0].z + g * (f[0].w - f[0].z), c.a));
}

// One pass of the blur: f[0..15] the weights (centre first), tap offset i
// in texture space at f[16 + 2i], f[17 + 2i]. GAUSS_TAPS weights and offsets
// are read: out = w0 s(p) + sum over i of w_i (s(p + o_i) + s(p - o_i)).
#define GAUSS_TAP(weight, offset) sum += weight * (source.Sample(sourceSampler, input.uv0 + offset) + source.Sample(sourceSampler, input.uv0 - offset));

float4 FilterGauss(PassIn input) : SV_Target0 {
  float4 sum = f[0].x * source.Sample(sourceSampler, input.uv0);
  GAUSS_TAP(f[0].y, f[4].zw)
  GAUSS_TAP(f[0].z, f[5].xy)
  GAUSS_TAP(f[0].w, f[5].zw)
#if GAUSS_TAPS > 4
  GAUSS_TAP(f[1].x, f[6].xy)
  GAUSS_TAP(f[1].y, f[6].zw)
  GAUSS_TAP(f[1].z, f[7].xy)
  GAUSS_TAP(f[1].w, f[7].zw)
#endif
#if GAUSS_TAPS > 8
  GAUSS_TAP(f[2].x, f[8].xy)
  GAUSS_TAP(f[2].y, f[8].zw)
  GAUSS_TAP(f[2].z, f[9].xy)
  GAUSS_TAP(f[2].w, f[9].zw)
  GAUSS_TAP(f[3].x, f[10].xy)
  GAUSS_TAP(f[3].y, f[10].zw)
  GAUSS_TAP(f[3].z, f[11].xy)
  GAUSS_TAP(f[3].w, f[11].zw)
#endif
  return sum;
}

// The rest of the colour filters. Comparisons become 0 or 1 through a cast
// and choices are lerps: this compiler has no ternary operator and no
// step(). Lightness rules follow the HSL model: the hue colour (largest
// channel 1, smallest 0) moved towards grey by the unsaturation, then
// darkened towards black below lightness 0.5 or lightened towards white
// above it.
#define LIGHTNESS_OF(lh, ll) lerp(2.0 * (ll) * (lh), (lh) + (1.0 - (lh)) * (2.0 * (ll) - 1.0), (float)((ll) > 0.5))
#define SATURATION_OF(sd, smx, smn, sl) ((sd) / max(lerp((smx) + (smn), 2.0 - (smx) - (smn), (float)((sl) > 0.5)), 1.0e-6))

// The second output is never bound: the shader tool turns its one write
// into a discard of the pixel when it is not zero.
struct KeepOut {
  float4 color : SV_Target0;
  float kill : SV_Target1;
};

// f[0].x = the threshold t, f[1] = the luminance weights, f[2] = the fill
// colour. CLIP_GREATER: a pixel is clipped when its luminance is above t,
// else when below. FILL: a clipped pixel takes the fill colour; without it
// the pixel is not written, so the target keeps what it held, as the
// software rule keeps the destination's pixel. Every other pixel is copied.
#if FILL
float4 FilterBrightClip(PassIn input) : SV_Target0 {
#else
KeepOut FilterBrightClip(PassIn input) {
#endif
  const float4 stored = source.Sample(sourceSampler, input.uv0);
  const float4 c = STRAIGHT(stored);
  const float l = dot(c.rgb, f[1].xyz);
#if CLIP_GREATER
  const float clipped = (float)(l > f[0].x);
#else
  const float clipped = (float)(l < f[0].x);
#endif
#if FILL
  return lerp(stored, PREMULTIPLIED(f[2]), clipped);
#else
  KeepOut output;
  output.color = stored;
  output.kill = clipped;
  return output;
#endif
}

// f[0] = (minimum / 255, 255 / (maximum - minimum)): the lightness moved
// from [minimum, maximum] onto [0, 1], hue and saturation kept.
float4 FilterBrightnessScale(PassIn input) : SV_Target0 {
  const float4 c = STRAIGHT(source.Sample(sourceSampler, input.uv0));
  const float mx = max(c.r, max(c.g, c.b));
  const float mn = min(c.r, min(c.g, c.b));
  const float d = mx - mn;
  const float l = (mx + mn) * 0.5;
  const float s = SATURATION_OF(d, mx, mn, l);
  float3 h = (c.rgb - mn) / max(d, 1.0e-6);
  h = h + (0.5 - h) * (1.0 - s);
  const float lightness = saturate((l - f[0].x) * f[0].y);
  return PREMULTIPLIED(float4(saturate(LIGHTNESS_OF(h, lightness)), c.a));
}

// f[0] = (hue in sixths of the circle, s', bright). The brightness first;
// then the pixel's hue is turned by the hue (HUE_LOCK: replaced by it), its
// saturation scaled by 1 + s' up to full, at the lightness it has.
float4 FilterHsb(PassIn input) : SV_Target0 {
  float4 c = STRAIGHT(source.Sample(sourceSampler, input.uv0));
  const float bright = f[0].z;
  c.rgb = lerp(c.rgb * (1.0 + bright), c.rgb + (1.0 - c.rgb) * bright, (float)(bright > 0.0));
  const float mx = max(c.r, max(c.g, c.b));
  const float mn = min(c.r, min(c.g, c.b));
  const float d = mx - mn;
  const float l = (mx + mn) * 0.5;
  const float3 r = (mx - c.rgb) / max(d, 1.0e-6);
  const float redTop = (float)(c.r == mx);
  const float greenTop = (1.0 - redTop) * (float)(c.g == mx);
  float hue = redTop * (r.b - r.g) + greenTop * (2.0 + r.r - r.b) + (1.0 - redTop - greenTop) * (4.0 + r.g - r.r);
  hue = hue + 6.0 * (float)(hue < 0.0);
#if HUE_LOCK
  hue = f[0].x;
#else
  hue = hue + f[0].x;
  hue = hue + 6.0 * (float)(hue < 0.0) - 6.0 * (float)(hue >= 6.0);
#endif
  const float s = min((f[0].y + 1.0) * SATURATION_OF(d, mx, mn, l), 1.0);
  float3 h = saturate(float3(abs(hue - 3.0) - 1.0, 2.0 - abs(hue - 2.0), 2.0 - abs(hue - 4.0)));
  h = h + (0.5 - h) * (1.0 - s);
  return PREMULTIPLIED(float4(saturate(LIGHTNESS_OF(h, l)), c.a));
}

// f[0] = (luminance weights, threshold / 255), f[1] = the low colour, f[2]
// the high one: a pixel darker than the threshold becomes the low colour,
// any other the high one, all four channels.
float4 FilterTwoColor(PassIn input) : SV_Target0 {
  const float4 c = STRAIGHT(source.Sample(sourceSampler, input.uv0));
  const float high = (float)(dot(c.rgb, f[0].xyz) >= f[0].w);
  return lerp(PREMULTIPLIED(f[1]), PREMULTIPLIED(f[2]), high);
}

// f[0] = the luminance weights. The pixel becomes the colour of the map
// (the second texture, a map spanning its texture) at u = its luminance in
// the first row, read from the right with REVERSE; all four channels.
float4 FilterGradientMap(PassIn input) : SV_Target0 {
  const float4 c = STRAIGHT(source.Sample(sourceSampler, input.uv0));
#if REVERSE
  const float u = 1.0 - dot(c.rgb, f[0].xyz);
#else
  const float u = dot(c.rgb, f[0].xyz);
#endif
  return PREMULTIPLIED(second.Sample(secondSampler, float2(u, 0.0)));
}

// f[0] = the target colour, f[1] = the new one. A pixel equal to the target
// in all four channels takes the new colour; any other is copied as stored.
// PMA compares the straight colour in whole levels, as the divide table
// gives them, and the stored alpha.
float4 FilterReplacement(PassIn input) : SV_Target0 {
  const float4 stored = source.Sample(sourceSampler, input.uv0);
#if PMA
  const float3 straight = min(floor(stored.rgb / max(stored.a, 1.0e-6) * 255.0 + 1.0e-3), 255.0);
  const float4 levels = float4(straight * (float)(stored.a > 0.0), stored.a * 255.0);
#else
  const float4 levels = stored * 255.0;
#endif
  const float4 miss = abs(levels - f[0] * 255.0);
  const float match = (float)(max(max(miss.r, miss.g), max(miss.b, miss.a)) < 0.5);
  return lerp(stored, PREMULTIPLIED(f[1]), match);
}
