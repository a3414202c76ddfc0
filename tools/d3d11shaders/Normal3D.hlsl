// The normal 3D shaders: the library's lit vertices (VERTEX3D) drawn as the
// fixed-function pipeline draws them, compiled after Base.hlsl (KIND,
// GENERAL, the finishing steps) and Lighting.hlsl (LIGHTS, FOG, SHADOW and
// the terms) once per variant:
//   LIGHTING 0-2     vertex shaders: unlit; lit per vertex by LIGHTS; lit
//                    per pixel, where the view-space position and normal
//                    are passed on
//   PER_PIXEL        pixel shaders: the LIGHTS are lit here, SHADOW darkening
//                    the first three
//   SHADOW_MAP       pixel shaders: drawn into a shadow map, the depth written
// The vertex and specular colours stand for the material's by the draw's
// use switches; unlit, the vertex colours are drawn as they are.

#ifndef LIGHTING
#define LIGHTING 0
#endif
#ifndef PER_PIXEL
#define PER_PIXEL 0
#endif
#ifndef SHADOW_MAP
#define SHADOW_MAP 0
#endif

struct Normal3DIn {
  float3 position : POSITION0;
  float3 normal : NORMAL0;
  float4 diffuse : COLOR0;
  float4 specular : COLOR1;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
};

struct Normal3DOut {
  float4 position : SV_POSITION;
  float4 diffuse : COLOR0;   // lit (per pixel: the material's)
  float4 specular : COLOR1;  // lit (per pixel: the material's), its switch folded in
  float4 uv : TEXCOORD0;     // set 0, set 1
  float4 view : TEXCOORD1;   // view-space position; fog factor, 1 without fog
  float4 normal : TEXCOORD2; // view-space normal
#if SHADOW
  float4 shadow0 : TEXCOORD3;
  float4 shadow1 : TEXCOORD4;
  float4 shadow2 : TEXCOORD5;
#endif
};

Normal3DOut Normal3DVertex(Normal3DIn input) {
  Normal3DOut output;
  float4 rows[3] = {worldMatrix[0], worldMatrix[1], worldMatrix[2]};
  float4 world = TRANSFORM3(float4(input.position, 1.0), rows);
  float4 view = TRANSFORM3(world, viewMatrix);
  output.position = TRANSFORM4(view, projectionMatrix);
  float3 worldNormal = TURN(input.normal);
  float3 N = normalize(VIEW_TURN(worldNormal));
  float3 P = view.xyz;
  VERTEX_MATERIAL(input.diffuse, input.specular)
#if SHADOW
  SHADOW_COORDS(world)
#endif
#if LIGHTING == 1
  LIT_VERTEX
#elif LIGHTING == 2
  output.diffuse = material;
  output.specular = materialSpecular;
#else
  output.diffuse = input.diffuse;
  output.specular = float4(input.specular.rgb * vertexUse.z, 0.0);
#endif
  output.uv = float4(input.uv0, input.uv1);
  output.view = float4(P, saturate(FOG_FACTOR(view.z)));
  output.normal = float4(N, 0.0);
  return output;
}

// The texture (white where the draw ignores its colour or alpha) times the
// lit colour, the specular colour added, the fog; into a shadow map the
// depth, as it is, under the alpha test.
PSOut Normal3DPixel(Normal3DOut input) {
  float4 texel = lerp(texture0.Sample(sampler0, input.uv.xy), float4(1.0, 1.0, 1.0, 1.0), ignoreRow);
#if SHADOW_MAP
  float4 c = texel * input.diffuse;
  PSOut output;
  ALPHA_KILL(c.a, output.kill)
  output.color = float4(input.position.zzz, c.a);
  return output;
#else
#if PER_PIXEL
  float3 P = input.view.xyz;
  float3 N = normalize(input.normal.xyz);
  float4 material = input.diffuse;
  float4 materialSpecular = input.specular;
  float visibility[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
#if SHADOW
  SHADOW_SLOTS
#endif
  LIT_COLOURS
#else
  float4 litDiffuse = input.diffuse;
  float4 litSpecular = input.specular;
#endif
  float4 c = texel * litDiffuse;
  c.rgb = saturate(c.rgb) + litSpecular.rgb;
  c = saturate(c);
  c.rgb = lerp(fogColor.rgb, c.rgb, input.view.w);
  FINISH(c)
#endif
}
