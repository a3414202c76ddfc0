// The back end's built-in shaders: one source, compiled once per variant by
// the shader tool with the macros below.
//   VS_KIND 0-6             base vertex shader of that vertex kind
//   KIND 0-6                blend-table shader kind of a 2D pixel shader
//   GROUP 0-3               textured families: single, cross-fade, wipe, alpha mask
//   ITC, ITA                ignore texture colour / alpha
//   GENERAL                 alpha test by the function code instead of "greater"
//   MASK_REVERSE, MASK_CHANNEL (0-3) or MASK_SCREEN (the mask screen's R8 image) for the mask shaders
// The constant buffers mirror the back end's byte layouts; members are laid
// out in float4 rows so that no packing rule can move them.

#ifndef KIND
#define KIND 0
#endif
#ifndef GENERAL
#define GENERAL 0
#endif
#ifndef ITC
#define ITC 0
#endif
#ifndef MASK_SCREEN
#define MASK_SCREEN 0
#endif
#ifndef MASK_CHANNEL
#define MASK_CHANNEL 3
#endif
#ifndef ITA
#define ITA 0
#endif

cbuffer VSBase : register(b1) {
  float4 screenMatrix[4];  // pixels -> clip, stored as columns
  float4 projectionMatrix[4];
  float4 viewMatrix[3];
  float4 worldMatrix[3];
  float4 outlineWidth;
  float4 vertexUse;  // use-vertex-diffuse, use-vertex-specular, specular enable
};

cbuffer PSBase : register(b1) {
  float4 factorColor;
  float4 alphaRow;  // multiply-by-alpha, alpha-test reference, -, -
  int4 alphaFunctionRow;  // function, pixel-shader flag, -, -
  float4 ignoreRow;       // ignore texture colour (3), ignore texture alpha
  float4 colorOffset;
};

// Row vector times a matrix stored as its columns.
#define TRANSFORM4(v, rows) float4(dot(v, rows[0]), dot(v, rows[1]), dot(v, rows[2]), dot(v, rows[3]))
#define TRANSFORM3(v, rows) float4(dot(v, rows[0]), dot(v, rows[1]), dot(v, rows[2]), 1.0)

// ---- Vertex shaders

struct VSOut {
  float4 position : SV_POSITION;
  float4 diffuse : COLOR0;
  float4 specular : COLOR1;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
};

#ifdef VS_KIND
struct VSIn {
#if VS_KIND <= 2
  float4 position : POSITION0;
#elif VS_KIND == 6
  float3 position : POSITION0;
  float4 position1 : POSITION1;
#else
  float3 position : POSITION0;
#endif
#if VS_KIND == 5 || VS_KIND == 6
  float3 normal : NORMAL0;
#endif
#if VS_KIND == 6
  float3 tangent : TANGENT0;
  float3 binormal : BINORMAL0;
#endif
  float4 diffuse : COLOR0;
#if VS_KIND == 2 || VS_KIND == 5 || VS_KIND == 6
  float4 specular : COLOR1;
#endif
#if VS_KIND == 1 || VS_KIND == 2 || VS_KIND >= 4
  float2 uv0 : TEXCOORD0;
#endif
#if VS_KIND == 2 || VS_KIND == 5 || VS_KIND == 6
  float2 uv1 : TEXCOORD1;
#endif
};

VSOut VertexMain(VSIn input) {
  VSOut output;
#if VS_KIND <= 2
  // Transformed vertices: pixel coordinates.
  output.position = TRANSFORM4(float4(input.position.xyz, 1.0), screenMatrix);
#else
  // The projection constant already holds view and viewport: it gives pixels.
  float4 world = TRANSFORM3(float4(input.position, 1.0), worldMatrix);
  float4 pixels = TRANSFORM4(world, projectionMatrix);
  output.position = TRANSFORM4(pixels, screenMatrix);
#endif
  output.diffuse = input.diffuse;
#if VS_KIND == 2 || VS_KIND == 5 || VS_KIND == 6
  output.specular = input.specular;
#else
  output.specular = float4(0.0, 0.0, 0.0, 0.0);
#endif
#if VS_KIND == 1 || VS_KIND == 2 || VS_KIND >= 4
  output.uv0 = input.uv0;
#else
  output.uv0 = float2(0.0, 0.0);
#endif
#if VS_KIND == 2 || VS_KIND == 5 || VS_KIND == 6
  output.uv1 = input.uv1;
#else
  output.uv1 = float2(0.0, 0.0);
#endif
  return output;
}
#endif

struct CopyIn {
  float2 position : POSITION0;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
};

struct CopyOut {
  float4 position : SV_POSITION;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
};

CopyOut VertexCopy(CopyIn input) {
  CopyOut output;
  output.position = float4(input.position, 0.0, 1.0);
  output.uv0 = input.uv0;
  output.uv1 = input.uv1;
  return output;
}

struct Copy8In {
  float2 position : POSITION0;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
  float2 uv2 : TEXCOORD2;
  float2 uv3 : TEXCOORD3;
  float2 uv4 : TEXCOORD4;
  float2 uv5 : TEXCOORD5;
  float2 uv6 : TEXCOORD6;
  float2 uv7 : TEXCOORD7;
};

struct Copy8Out {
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

Copy8Out VertexCopy8(Copy8In input) {
  Copy8Out output;
  output.position = float4(input.position, 0.0, 1.0);
  output.uv0 = input.uv0;
  output.uv1 = input.uv1;
  output.uv2 = input.uv2;
  output.uv3 = input.uv3;
  output.uv4 = input.uv4;
  output.uv5 = input.uv5;
  output.uv6 = input.uv6;
  output.uv7 = input.uv7;
  return output;
}

// ---- Pixel shaders

Texture2D texture0 : register(t0);
Texture2D texture1 : register(t1);
SamplerState sampler0 : register(s0);
SamplerState sampler1 : register(s1);

// The second target is never bound: the shader tool turns the one write of
// `kill` into a discard of the pixel when it is not zero, since this
// compiler has no discard of its own.
struct PSOut {
  float4 color : SV_Target0;
  float kill : SV_Target1;
};

// This compiler calls no functions of our own: the shared steps are macros.

// kill = 1.0 when the alpha test rejects `alpha`. Without GENERAL the test is
// "greater than the reference"; "off" comes as a reference below 0.
#if GENERAL
#define ALPHA_KILL(alpha, kill)                                 \
  {                                                             \
    float reference = alphaRow.y;                               \
    int comparison = alphaFunctionRow.x;                        \
    float accepted = 1.0;                                       \
    if (comparison == 1) accepted = 0.0;                        \
    if (comparison == 2) accepted = (float)(alpha < reference);  \
    if (comparison == 3) accepted = (float)(alpha == reference); \
    if (comparison == 4) accepted = (float)(alpha <= reference); \
    if (comparison == 5) accepted = (float)(alpha > reference);  \
    if (comparison == 6) accepted = (float)(alpha != reference); \
    if (comparison == 7) accepted = (float)(alpha >= reference); \
    kill = 1.0 - accepted;                                      \
  }
#else
#define ALPHA_KILL(alpha, kill) kill = (float)(alpha <= alphaRow.y);
#endif

// The blend-table kinds, on the colour after texture and vertex colour.
#if KIND == 1
// Multiplied into the destination: transparent parts multiply by white.
#define APPLY_KIND(c) c.rgb = c.rgb * c.a + (1.0 - c.a);
#elif KIND == 2
#define APPLY_KIND(c) c.rgb = 1.0 - c.rgb;
#elif KIND == 3
#define APPLY_KIND(c) c.rgb = c.rgb * 4.0;
#elif KIND == 4
#define APPLY_KIND(c) c.rgb = c.rgb * c.a;
#elif KIND == 5
#define APPLY_KIND(c) c.rgb = (1.0 - c.rgb) * c.a;
#elif KIND == 6
#define APPLY_KIND(c) c.rgb = c.rgb * c.a * 4.0;
#else
#define APPLY_KIND(c)
#endif

// Colour offset, multiply-by-alpha, the alpha test, the kind: `output`
// made, its kill set, the colour to write left in c.
#define FINISH_STEPS(c)                                          \
  c.rgb = saturate(c.rgb + colorOffset.rgb);                     \
  c.rgb = c.rgb * (1.0 - alphaRow.x + alphaRow.x * c.a);         \
  PSOut output;                                                  \
  ALPHA_KILL(c.a, output.kill)                                   \
  APPLY_KIND(c)

#define FINISH(c)                                                \
  FINISH_STEPS(c)                                                \
  output.color = c;                                              \
  return output;

PSOut PixelNoTexture(VSOut input) {
  float4 c = input.diffuse;
  FINISH(c)
}

#ifdef GROUP
PSOut PixelTextured(VSOut input) {
#if GROUP == 0
  float4 t = texture0.Sample(sampler0, input.uv0);
#else
  // Blend-texture vertices: the image's coordinates come second.
  float4 t = texture0.Sample(sampler0, input.uv1);
  float4 b = texture1.Sample(sampler1, input.uv0);
#endif
#if ITC
  t.rgb = float3(1.0, 1.0, 1.0);
#endif
#if ITA
  t.a = 1.0;
#endif
  float4 c = t * input.diffuse;
#if GROUP == 1
  // Cross-fade: the blend texture's alpha weighed by the ratio.
  c.a = c.a * (1.0 - factorColor.a + b.a * factorColor.a);
#elif GROUP == 2
  // Wipe: the blend texture's value through the border ramp.
  c.a = c.a * saturate(b.r * factorColor.b + factorColor.a);
#elif GROUP == 3
  c.a = c.a * b.a;
#endif
  FINISH(c)
}
#endif

#ifdef MASK_REVERSE
// MASK_SCREEN is the mask screen's pass over an R8 mask image: any byte
// above 0 keeps the target, exactly, through the copy's alpha blend.
float4 PixelMask(CopyOut input) : SV_Target0 {
  float4 c = texture0.Sample(sampler0, input.uv0);
  float4 m = texture1.Sample(sampler1, input.uv1);
#if MASK_SCREEN
  // Wine's compiler has neither step() nor the ternary operator.
  float v = saturate(m.r * 1024.0);
#elif MASK_CHANNEL == 0
  float v = m.r;
#elif MASK_CHANNEL == 1
  float v = m.g;
#elif MASK_CHANNEL == 2
  float v = m.b;
#else
  float v = m.a;
#endif
#if MASK_REVERSE
  v = 1.0 - v;
#endif
#if MASK_SCREEN
  return float4(c.rgb, 1.0 - v);
#else
  return float4(c.rgb, c.a * (1.0 - v));
#endif
}
#endif

float4 PixelCopy(CopyOut input) : SV_Target0 { return texture0.Sample(sampler0, input.uv0); }
