// The Live2D renderer's shaders, one source for both back ends: the mask
// set-up pass, plain drawing and drawing through a mask, with straight or
// premultiplied alpha. MASKED, INVERTED and PREMULTIPLIED select a variant.
cbuffer Live2DConstants : register(b0) {
  float4x4 projectMatrix;
  float4x4 clipMatrix;
  float4 baseColor;      // the mask pass: the mask's rectangle
  float4 multiplyColor;
  float4 screenColor;
  float4 channelFlag;    // the mask pass: the channel written
};

Texture2D mainTexture : register(t0);
Texture2D maskTexture : register(t1);
SamplerState mainSampler : register(s0);
SamplerState maskSampler : register(s1);

struct VertexIn {
  float2 position : POSITION0;
  float2 uv : TEXCOORD0;
};

struct VertexOut {
  float4 position : SV_POSITION;
  float2 uv : TEXCOORD0;
  float4 clipPosition : TEXCOORD1;
};

VertexOut VertSetupMask(VertexIn input) {
  VertexOut output;
  output.position = mul(float4(input.position, 0.0, 1.0), projectMatrix);
  output.clipPosition = output.position;
  output.uv = float2(input.uv.x, 1.0 - input.uv.y);
  return output;
}

float4 PixelSetupMask(VertexOut input) : SV_Target {
  const float2 p = input.clipPosition.xy / input.clipPosition.w;
  // 1 inside the mask's rectangle, 0 outside (in float arithmetic alone,
  // which every shader model has).
  const float4 d = min(max(float4(p - baseColor.xy, baseColor.zw - p) * 65536.0 + 1.0, 0.0), 1.0);
  const float inside = d.x * d.y * d.z * d.w;
  return channelFlag * mainTexture.Sample(mainSampler, input.uv).a * inside;
}

VertexOut VertDraw(VertexIn input) {
  VertexOut output;
  output.position = mul(float4(input.position, 0.0, 1.0), projectMatrix);
#if MASKED
  output.clipPosition = mul(float4(input.position, 0.0, 1.0), clipMatrix);
#else
  output.clipPosition = output.position;
#endif
  output.uv = float2(input.uv.x, 1.0 - input.uv.y);
  return output;
}

float4 PixelDraw(VertexOut input) : SV_Target {
  float4 colour = mainTexture.Sample(mainSampler, input.uv) * baseColor;
#if PREMULTIPLIED
  colour.rgb = colour.rgb * multiplyColor.rgb;
  colour.rgb = colour.rgb + screenColor.rgb * colour.a - colour.rgb * screenColor.rgb;
#else
  colour.rgb = colour.rgb * multiplyColor.rgb;
  colour.rgb = colour.rgb + screenColor.rgb - colour.rgb * screenColor.rgb;
  colour.rgb = colour.rgb * colour.a;
#endif
#if MASKED
  const float4 mask = (1.0 - maskTexture.Sample(maskSampler, input.clipPosition.xy / input.clipPosition.w)) * channelFlag;
  const float coverage = mask.r + mask.g + mask.b + mask.a;
#if INVERTED
  colour = colour * coverage;
#else
  colour = colour * (1.0 - coverage);
#endif
#endif
  return colour;
}
