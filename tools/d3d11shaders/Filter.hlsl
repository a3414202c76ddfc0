// The image filters' pixel shaders, one file each in the filter shader
// archive, drawn over the pass source as one quad by the shader blit (its
// copy vertex shader gives the texture coordinates). Constants are the
// filter constant buffer's floats f[0], f[1], ...; PMA builds take
// premultiplied colour in and give it out, running the rule on straight
// colour.
Texture2D source : register(t0);
SamplerState sourceSampler : register(s0);

cbuffer FilterConstants : register(b3) {
  float4 f[80];
};

struct PassIn {
  float4 position : SV_POSITION;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
};

// Straight colour of a sample (a clear pixel of a PMA image stays black),
// and the result premultiplied again.
#if PMA
#define STRAIGHT(c) float4((c).rgb / max((c).a, 1.0e-6), (c).a)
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

// The 256 x 1 gamma table, every byte of texel i the gamma of i.
Texture2D gammaTable : register(t1);
SamplerState gammaSampler : register(s1);

// f[0] = (min, 1 / (max - min), after-min, after-max): each channel scaled
// from [min, max] onto [0, 1], through the gamma table, onto the after range.
float4 FilterLevel(PassIn input) : SV_Target0 {
  const float4 c = STRAIGHT(source.Sample(sourceSampler, input.uv0));
  const float3 v = saturate((c.rgb - f[0].x) * f[0].y);
  const float3 g = float3(gammaTable.Sample(gammaSampler, float2(v.r, 0.5)).r,
                          gammaTable.Sample(gammaSampler, float2(v.g, 0.5)).r,
                          gammaTable.Sample(gammaSampler, float2(v.b, 0.5)).r);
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
