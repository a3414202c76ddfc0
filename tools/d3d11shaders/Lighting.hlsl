// What the lit shaders share, compiled after Base.hlsl and before the
// model and normal 3D shaders: the light, material and fog constants, the
// shadow maps, and the lighting, fog and shadow terms, by these macros:
//   LIGHTS 0-6       the lights summed by LIGHT_SUMS: device lights 0 .. LIGHTS - 1
//   FOG 0-3          none, exponential, squared exponential, linear, by view depth
//   SHADOW           the vertex writes its place in each shadow map
//                    (SHADOW_COORDS into shadow0-2), the pixel is shaded
//                    by them (SHADOW_SLOTS)

#ifndef LIGHTS
#define LIGHTS 0
#endif
#ifndef FOG
#define FOG 0
#endif
#ifndef SHADOW
#define SHADOW 0
#endif

struct ModelLight {
  int4 type;           // 1 point, 2 spot, 3 directional
  float4 position;     // view space; range squared
  float4 direction;    // view space; falloff
  float4 diffuse;      // cos(phi / 2)
  float4 specular;     // 1 / (cos(theta / 2) - cos(phi / 2))
  float4 ambient;      // times the material's ambient
  float4 attenuation;  // constant, linear, quadratic
};

cbuffer Common : register(b0) {
  ModelLight lights[6];
  float4 materialDiffuseRow;
  float4 materialSpecularRow;
  float4 ambientEmissive;  // global ambient x material ambient + emissive
  float4 materialPower;
  float4 fogRow;  // end / (end - start), -1 / (end - start), density, e
  float4 fogColor;
};

cbuffer OtherMatrix : register(b2) {
  float4 shadowRows[12];
  float4 textureTransform[2];  // the u and v columns, identity without one
};

// Per shadow-map slot: the depth bias, a second parameter, and whether the
// first three lights take their shadow from this slot's map.
cbuffer Shadow : register(b2) {
  float4 shadowSlots[6];  // (bias, parameter, light 0, light 1), (light 2, reserved)
};

Texture2D shadowMap0 : register(t8);
Texture2D shadowMap1 : register(t9);
Texture2D shadowMap2 : register(t10);
SamplerState shadowSampler0 : register(s8);
SamplerState shadowSampler1 : register(s9);
SamplerState shadowSampler2 : register(s10);

// One light's share at view-space point P with unit normal N, eye vector E,
// as the fixed-function pipeline lights: attenuation (a zero denominator
// counts as 1) and range for point and spot lights, the cone for spot
// lights; the half vector for the specular term.
// This compiler's pixel shaders know no sqrt: lengths come from normalize.
#define LIGHT(i)                                                                                     \
  {                                                                                                  \
    float3 along = normalize(lights[i].direction.xyz);                                               \
    float3 toward = -along;                                                                          \
    float share = 1.0;                                                                               \
    if (lights[i].type.x != 3) {                                                                     \
      float3 offset = lights[i].position.xyz - P;                                                    \
      toward = normalize(offset);                                                                    \
      float squared = dot(offset, offset);                                                           \
      float denominator = lights[i].attenuation.x + lights[i].attenuation.y * dot(offset, toward) +  \
                          lights[i].attenuation.z * squared;                                         \
      share = (float)(squared <= lights[i].position.w) / (denominator + (float)(denominator == 0.0)); \
      if (lights[i].type.x == 2)                                                                     \
        share = share * pow(saturate((dot(-toward, along) - lights[i].diffuse.w) * lights[i].specular.w), \
                            lights[i].direction.w);                                                  \
    }                                                                                                \
    float intensity = share * visibility[i] * max(dot(N, toward), 0.0);                              \
    intensitySum += intensity;                                                                       \
    diffuseSum += intensity * lights[i].diffuse.rgb;                                                 \
    ambientSum += share * lights[i].ambient.rgb;                                                     \
    specularSum += share * visibility[i] * pow(max(dot(N, normalize(toward + E)), 0.0), materialPower.x) * \
                   lights[i].specular.rgb;                                                           \
  }

#if LIGHTS == 1
#define LIGHT_SUMS LIGHT(0)
#elif LIGHTS == 2
#define LIGHT_SUMS LIGHT(0) LIGHT(1)
#elif LIGHTS == 3
#define LIGHT_SUMS LIGHT(0) LIGHT(1) LIGHT(2)
#elif LIGHTS == 4
#define LIGHT_SUMS LIGHT(0) LIGHT(1) LIGHT(2) LIGHT(3)
#elif LIGHTS == 5
#define LIGHT_SUMS LIGHT(0) LIGHT(1) LIGHT(2) LIGHT(3) LIGHT(4)
#elif LIGHTS == 6
#define LIGHT_SUMS LIGHT(0) LIGHT(1) LIGHT(2) LIGHT(3) LIGHT(4) LIGHT(5)
#else
#define LIGHT_SUMS
#endif

// How much of lights 0-2 the shadow map of slot k leaves at this pixel: a
// point outside the map (or behind its light, as an empty slot's matrix
// puts every point) is lit; else it is in shadow when its depth less the
// bias lies beyond the depth the map holds.
#define SHADOW_SLOT(k, coord, map, mapSampler)                                                      \
  {                                                                                                 \
    float2 at = coord.xy / coord.w;                                                                 \
    float inside = (float)(coord.w > 0.0) * (float)(abs(at.x) <= 1.0) * (float)(abs(at.y) <= 1.0);  \
    float stored = map.Sample(mapSampler, float2(0.5 + 0.5 * at.x, 0.5 - 0.5 * at.y)).r;            \
    float shade = inside * (float)(coord.z / coord.w - shadowSlots[2 * k].x > stored);              \
    visibility[0] *= 1.0 - shade * shadowSlots[2 * k].z;                                            \
    visibility[1] *= 1.0 - shade * shadowSlots[2 * k].w;                                            \
    visibility[2] *= 1.0 - shade * shadowSlots[2 * k + 1].x;                                        \
  }

// The lit colours of `material` and `materialSpecular` (whose switch is
// folded in) at P with normal N, each light's direct share times its
// `visibility`.
#define LIT_COLOURS                                                                              \
  float3 E = normalize(-P);                                                                      \
  float3 diffuseSum = float3(0.0, 0.0, 0.0);                                                     \
  float3 ambientSum = float3(0.0, 0.0, 0.0);                                                     \
  float3 specularSum = float3(0.0, 0.0, 0.0);                                                    \
  float intensitySum = 0.0;                                                                      \
  LIGHT_SUMS                                                                                     \
  float4 litDiffuse = float4(saturate(material.rgb * diffuseSum + ambientSum + ambientEmissive.rgb), material.a); \
  float4 litSpecular = float4(saturate(materialSpecular.rgb * specularSum), 0.0);

// Lit in the vertex shader by every light in full: the lit colours are
// the vertex's.
#define LIT_VERTEX                                              \
  float visibility[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};         \
  LIT_COLOURS                                                   \
  output.diffuse = litDiffuse;                                  \
  output.specular = litSpecular;

// The material's colours, or the vertex colours where the draw uses them
// (the use switches are 0 or 1); the specular switch folded in.
#define VERTEX_MATERIAL(vertexDiffuse, vertexSpecular)                                        \
  float4 material = lerp(materialDiffuseRow, vertexDiffuse, vertexUse.x);                     \
  float4 materialSpecular = lerp(materialSpecularRow, vertexSpecular, vertexUse.y) * vertexUse.z;

// Directions turn by the world (or skin) matrix's rotation, `rows`, and the view's.
#define TURN(v) float3(dot(v, rows[0].xyz), dot(v, rows[1].xyz), dot(v, rows[2].xyz))
#define VIEW_TURN(v) float3(dot(v, viewMatrix[0].xyz), dot(v, viewMatrix[1].xyz), dot(v, viewMatrix[2].xyz))

// The places of world-space point `world` in the three shadow maps.
#define SHADOW_COORDS(world)                                                                                  \
  output.shadow0 = float4(dot(world, shadowRows[0]), dot(world, shadowRows[1]), dot(world, shadowRows[2]),   \
                          dot(world, shadowRows[3]));                                                        \
  output.shadow1 = float4(dot(world, shadowRows[4]), dot(world, shadowRows[5]), dot(world, shadowRows[6]),   \
                          dot(world, shadowRows[7]));                                                        \
  output.shadow2 = float4(dot(world, shadowRows[8]), dot(world, shadowRows[9]), dot(world, shadowRows[10]),  \
                          dot(world, shadowRows[11]));

#define SHADOW_SLOTS                                             \
  SHADOW_SLOT(0, input.shadow0, shadowMap0, shadowSampler0)      \
  SHADOW_SLOT(1, input.shadow1, shadowMap1, shadowSampler1)      \
  SHADOW_SLOT(2, input.shadow2, shadowMap2, shadowSampler2)

// The share of the colour left by the fog at view depth `depth`, 1 without
// fog. This compiler has no exp: e comes with the fog constants.
#if FOG == 1
#define FOG_FACTOR(depth) pow(fogRow.w, -fogRow.z * (depth))
#elif FOG == 2
#define FOG_FACTOR(depth) pow(fogRow.w, -(fogRow.z * (depth)) * (fogRow.z * (depth)))
#elif FOG == 3
#define FOG_FACTOR(depth) (fogRow.x + fogRow.y * (depth))
#else
#define FOG_FACTOR(depth) 1.0
#endif
