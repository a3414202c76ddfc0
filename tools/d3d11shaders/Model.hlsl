// The model shaders, compiled after Base.hlsl (whose constant buffers, pixel
// output and finishing steps they share) and Lighting.hlsl (the lighting,
// fog and shadow terms) once per variant:
//   SKIN 0-2         rigid, four bones, eight bones (three registers per bone)
//   BUMP             vertex shaders: the vertices carry tangent and binormal;
//                    pixel shaders: the normal map bends the normal, and the
//                    LIGHTS are lit here
//   OUTLINE          the outline pass: pushed out along the normal
//   FOG 0-3          none, exponential, squared exponential, linear, by view depth
//   LIGHTING 0-2     unlit; lit per vertex; lit per pixel, where the vertex
//                    shader passes the view-space position and normal on
//   LIGHTS 0-6       lit by device lights 0 .. LIGHTS - 1: the vertex shader's
//                    when lit per vertex, the pixel shader's when per pixel
//   SECOND 0-4       the second texture: none, over by its alpha, added,
//                    multiplied, multiplied twice
//   TOON 0-2         plain, toon kind 1 (hues through the gradation ramps),
//                    toon kind 2 (lit colours times the diffuse ramp)
//   RAMP_MULTIPLY    kind 1: the diffuse ramp multiplies (else over by its alpha)
//   RAMP_ADD         kind 1: the specular ramp adds (else over by its alpha)
//   SPHERE 0-2       kind 2: no sphere map, multiplied, added
//   SHADOW           the draw state's shadow maps darken the first three
//                    lights: the vertex shader places the vertex in each
//                    map, the pixel shader (lit per pixel) compares depths
// Each light is lit by the type its constants hold, so one shader serves
// every combination of as many lights. The pixel shader takes Base.hlsl's
// GENERAL.

#ifndef SKIN
#define SKIN 0
#endif
#ifndef BUMP
#define BUMP 0
#endif
#ifndef OUTLINE
#define OUTLINE 0
#endif
#ifndef LIGHTING
#define LIGHTING 0
#endif
#ifndef SECOND
#define SECOND 0
#endif
#ifndef TOON
#define TOON 0
#endif
#ifndef RAMP_MULTIPLY
#define RAMP_MULTIPLY 0
#endif
#ifndef RAMP_ADD
#define RAMP_ADD 0
#endif
#ifndef SPHERE
#define SPHERE 0
#endif

cbuffer LocalMatrix : register(b3) {
  float4 boneRows[162];  // 54 bones of three rows
};

Texture2D specularMap : register(t2);
Texture2D diffuseRamp : register(t3);
Texture2D specularRamp : register(t4);
Texture2D sphereMap : register(t5);
Texture2D secondTexture : register(t7);
SamplerState specularSampler : register(s2);
SamplerState diffuseRampSampler : register(s3);
SamplerState specularRampSampler : register(s4);
SamplerState sphereSampler : register(s5);
SamplerState secondSampler : register(s7);
struct ModelIn {
  float3 position : POSITION0;
  float3 normal : NORMAL0;
  float4 diffuse : COLOR0;
  float4 specular : COLOR1;
  float4 uv0 : TEXCOORD0;
  float4 uv1 : TEXCOORD1;
#if BUMP
  float3 tangent : TANGENT0;
  float3 binormal : BINORMAL0;
#endif
#if SKIN >= 1
  uint4 bones0 : BLENDINDICES0;
  float4 weights0 : BLENDWEIGHT0;
#endif
#if SKIN == 2
  uint4 bones1 : BLENDINDICES1;
  float4 weights1 : BLENDWEIGHT1;
#endif
};

// The toon shaders take the light sums apart from the lit colours; unlit,
// a toon mesh is lit as by a white light along its normal.
struct ModelOut {
  float4 position : SV_POSITION;
  float4 diffuse : COLOR0;              // lit (unlit and per pixel: the material's)
  float4 specular : COLOR1;             // lit (per pixel: the material's)
  float4 uv : TEXCOORD0;                // set 0, set 1
  float4 view : TEXCOORD1;              // view-space position; fog factor, 1 without fog
  float4 normal : TEXCOORD2;            // view-space normal
  float4 lightDiffuse : TEXCOORD3;      // summed diffuse light; summed intensity
  float4 lightAmbient : TEXCOORD4;      // summed ambient light and ambient-emissive
  float4 lightSpecular : TEXCOORD5;     // summed specular light
  float4 material : TEXCOORD6;          // the material's (or vertex) diffuse colour
  float4 materialSpecular : TEXCOORD7;  // and specular colour, its switch folded in
  float4 tangent : TEXCOORD8;           // view space, with a normal map
  float4 binormal : TEXCOORD9;
#if SHADOW
  float4 shadow0 : TEXCOORD10;          // the light clip-space position in each map
  float4 shadow1 : TEXCOORD11;
  float4 shadow2 : TEXCOORD12;
#endif
};

// This compiler indexes constant arrays by constants alone: every bone of
// the palette is visited, its three rows weighed into the blended matrix by
// the influences that name it (a bone byte is the first of its rows). Its
// preprocessor passes no macro parameter on to another macro, so each form
// is written out whole.
#if SKIN == 2
#define BONE(j)                                                                                   \
  {                                                                                               \
    float w = dot(input.weights0, (float4)(input.bones0 == (uint4)(3 * j))) +                     \
              dot(input.weights1, (float4)(input.bones1 == (uint4)(3 * j)));                      \
    blended[0] += w * boneRows[3 * j];                                                            \
    blended[1] += w * boneRows[3 * j + 1];                                                        \
    blended[2] += w * boneRows[3 * j + 2];                                                        \
  }
#else
#define BONE(j)                                                                                   \
  {                                                                                               \
    float w = dot(input.weights0, (float4)(input.bones0 == (uint4)(3 * j)));                      \
    blended[0] += w * boneRows[3 * j];                                                            \
    blended[1] += w * boneRows[3 * j + 1];                                                        \
    blended[2] += w * boneRows[3 * j + 2];                                                        \
  }
#endif

ModelOut ModelVertex(ModelIn input) {
  ModelOut output;
#if OUTLINE
  float4 p = float4(input.position + input.normal * outlineWidth.x, 1.0);
#else
  float4 p = float4(input.position, 1.0);
#endif
#if SKIN == 0
  float4 rows[3] = {worldMatrix[0], worldMatrix[1], worldMatrix[2]};
#else
  float4 blended[3] = {float4(0.0, 0.0, 0.0, 0.0), float4(0.0, 0.0, 0.0, 0.0), float4(0.0, 0.0, 0.0, 0.0)};
  BONE(0) BONE(1) BONE(2) BONE(3) BONE(4) BONE(5) BONE(6) BONE(7) BONE(8)
  BONE(9) BONE(10) BONE(11) BONE(12) BONE(13) BONE(14) BONE(15) BONE(16) BONE(17)
  BONE(18) BONE(19) BONE(20) BONE(21) BONE(22) BONE(23) BONE(24) BONE(25) BONE(26)
  BONE(27) BONE(28) BONE(29) BONE(30) BONE(31) BONE(32) BONE(33) BONE(34) BONE(35)
  BONE(36) BONE(37) BONE(38) BONE(39) BONE(40) BONE(41) BONE(42) BONE(43) BONE(44)
  BONE(45) BONE(46) BONE(47) BONE(48) BONE(49) BONE(50) BONE(51) BONE(52) BONE(53)
  float4 rows[3] = {blended[0], blended[1], blended[2]};
#endif
  float4 world = TRANSFORM3(p, rows);
  // The projection constant takes the view's space to the draw area's clip space.
  float4 view = TRANSFORM3(world, viewMatrix);
  output.position = TRANSFORM4(view, projectionMatrix);
  float3 worldNormal = TURN(input.normal);
  float3 N = normalize(VIEW_TURN(worldNormal));
#if BUMP
  float3 worldTangent = TURN(input.tangent);
  float3 worldBinormal = TURN(input.binormal);
  output.tangent = float4(normalize(VIEW_TURN(worldTangent)), 0.0);
  output.binormal = float4(normalize(VIEW_TURN(worldBinormal)), 0.0);
#else
  output.tangent = float4(0.0, 0.0, 0.0, 0.0);
  output.binormal = float4(0.0, 0.0, 0.0, 0.0);
#endif
  float3 P = view.xyz;
  VERTEX_MATERIAL(input.diffuse, input.specular)
  output.material = material;
#if LIGHTING
  output.materialSpecular = materialSpecular;
#else
  // Unlit, nothing shines.
  output.materialSpecular = float4(0.0, 0.0, 0.0, 0.0);
#endif
#if SHADOW
  SHADOW_COORDS(world)
#endif
#if LIGHTING == 1
  LIT_VERTEX
  output.lightDiffuse = float4(diffuseSum, intensitySum);
  output.lightAmbient = float4(ambientSum + ambientEmissive.rgb, 0.0);
  output.lightSpecular = float4(specularSum, 0.0);
#else
  output.diffuse = material;
  output.lightDiffuse = float4(1.0, 1.0, 1.0, 1.0);
  output.lightAmbient = float4(0.0, 0.0, 0.0, 0.0);
  output.lightSpecular = float4(0.0, 0.0, 0.0, 0.0);
#if LIGHTING == 2
  output.specular = materialSpecular;
#else
  output.specular = float4(0.0, 0.0, 0.0, 0.0);
#endif
#endif
  float fog = FOG_FACTOR(view.z);
  output.uv = float4(dot(input.uv0, textureTransform[0]), dot(input.uv0, textureTransform[1]), input.uv1.xy);
  output.view = float4(P, saturate(fog));
  output.normal = float4(N, 0.0);
  return output;
}

// The hue of a light colour: its largest component made 1, white for a grey.
#define MAX_BRIGHT(v, hue)                                                              \
  {                                                                                     \
    float top = max(max(v.r, v.g), v.b);                                                \
    hue = lerp(v / max(top, 1e-30), float3(1.0, 1.0, 1.0), (float)(top - min(min(v.r, v.g), v.b) < 1e-5)); \
  }

// The diffuse texture (the white one without) times the diffuse colour, the
// second texture over it (toon: the ramps and the sphere map), the specular
// colour through the specular map (white without one), the factor colour
// (whose alpha carries the opacity), the fog; into a shadow map the depth.
PSOut ModelPixel(ModelOut input) {
  float4 texel = texture0.Sample(sampler0, input.uv.xy);
  float3 specularTexel = specularMap.Sample(specularSampler, input.uv.xy).rgb;
#if LIGHTS
  float3 P = input.view.xyz;
  float3 N = normalize(input.normal.xyz);
#if BUMP
  // The normal map's texel in the surface's tangent space.
  float3 bend = texture1.Sample(sampler1, input.uv.xy).xyz * 2.0 - 1.0;
  N = normalize(input.tangent.xyz * bend.x + input.binormal.xyz * bend.y + N * bend.z);
#endif
  float4 material = input.material;
  float4 materialSpecular = input.materialSpecular;
  float visibility[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
#if SHADOW
  SHADOW_SLOTS
#endif
  LIT_COLOURS
  float3 ambientLight = ambientSum + ambientEmissive.rgb;
#else
  float3 N = normalize(input.normal.xyz);
  float4 material = input.material;
  float4 materialSpecular = input.materialSpecular;
  float4 litDiffuse = input.diffuse;
  float4 litSpecular = input.specular;
  float3 diffuseSum = input.lightDiffuse.rgb;
  float intensitySum = input.lightDiffuse.a;
  float3 ambientLight = input.lightAmbient.rgb;
  float3 specularSum = input.lightSpecular.rgb;
#endif
#if TOON == 1
  float3 hue;
  MAX_BRIGHT(diffuseSum, hue)
  float4 c = texel * float4(material.rgb * hue, material.a);
  float3 lit = ambientLight + diffuseSum;
  float level = saturate(max(max(lit.r, lit.g), lit.b));
  float4 ramp = diffuseRamp.Sample(diffuseRampSampler, float2(level, level));
#if RAMP_MULTIPLY
  c.rgb = c.rgb * ramp.rgb;
#else
  c.rgb = lerp(c.rgb, ramp.rgb, ramp.a);
#endif
  float3 specularHue;
  MAX_BRIGHT(specularSum, specularHue)
  float specularLevel = saturate(max(max(specularSum.r, specularSum.g), specularSum.b));
  float4 specularStep = specularRamp.Sample(specularRampSampler, float2(specularLevel, specularLevel));
  float3 shine = materialSpecular.rgb * specularHue * specularStep.rgb * specularTexel;
#if RAMP_ADD
  c.rgb = saturate(c.rgb) + shine;
#else
  // Over by the ramp's alpha, where there is a specular colour at all.
  c.rgb = lerp(saturate(c.rgb), shine, specularStep.a * (float)(dot(materialSpecular.rgb, float3(1.0, 1.0, 1.0)) > 0.0));
#endif
#elif TOON == 2
  float4 c = texel * litDiffuse;
  c.rgb = c.rgb * diffuseRamp.Sample(diffuseRampSampler, float2(intensitySum, intensitySum)).rgb;
#if SPHERE
  float3 sphere = sphereMap.Sample(sphereSampler, float2(0.5 + 0.5 * N.x, 0.5 - 0.5 * N.y)).rgb;
#endif
#if SPHERE == 1
  c.rgb = c.rgb * sphere;
#elif SPHERE == 2
  c.rgb = c.rgb + sphere;
#endif
  c.rgb = saturate(c.rgb) + litSpecular.rgb * specularTexel;
#else
  float4 c = texel * litDiffuse;
#if SECOND
  float4 second = secondTexture.Sample(secondSampler, input.uv.zw);
#endif
#if SECOND == 1
  c.rgb = lerp(c.rgb, second.rgb, second.a);
#elif SECOND == 2
  c.rgb = c.rgb + second.rgb;
#elif SECOND == 3
  c.rgb = c.rgb * second.rgb;
#elif SECOND == 4
  c.rgb = c.rgb * second.rgb * 2.0;
#endif
  c.rgb = saturate(c.rgb) + litSpecular.rgb * specularTexel;
#endif
  c = saturate(c) * factorColor;
  c.rgb = lerp(fogColor.rgb, c.rgb, input.view.w);
  FINISH_STEPS(c)
  // Drawn into a shadow map (the pixel-shader flag), the pixel writes its
  // depth as it is, which the shadowed shaders compare with: neither
  // offset nor premultiplied. Its alpha still tests and blends. The weights
  // are exactly 0 and 1, so either side comes through unrounded.
  float depth = (float)(alphaFunctionRow.y != 0);
  output.color = float4(c.rgb * (1.0 - depth) + input.position.zzz * depth, c.a);
  return output;
}
