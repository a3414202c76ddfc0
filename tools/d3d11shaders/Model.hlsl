// The model shaders, compiled after Base.hlsl (whose constant buffers, pixel
// output and finishing steps they share) once per variant:
//   SKIN 0-2         rigid, four bones, eight bones (three registers per bone)
//   BUMP             the vertices carry tangent and binormal
//   OUTLINE          the outline pass: pushed out along the normal
//   LIT_NO_LIGHTS    lighting on with no light: ambient and emissive alone
// The pixel shader takes Base.hlsl's GENERAL.

#ifndef SKIN
#define SKIN 0
#endif
#ifndef BUMP
#define BUMP 0
#endif
#ifndef OUTLINE
#define OUTLINE 0
#endif
#ifndef LIT_NO_LIGHTS
#define LIT_NO_LIGHTS 0
#endif

cbuffer Common : register(b0) {
  float4 commonRows[48];  // material diffuse at row 42, ambient x global + emissive at 44
};

cbuffer LocalMatrix : register(b3) {
  float4 boneRows[162];  // 54 bones of three rows
};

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

// This compiler indexes constant arrays by constants alone: every bone of
// the palette is visited, weighed by the influences that name it (a bone
// byte is the first of its three rows). Its preprocessor passes no macro
// parameter on to another macro, so each form is written out whole.
#if SKIN == 2
#define BONE(j)                                                                                   \
  skinned += (dot(input.weights0, (float4)(input.bones0 == (uint4)(3 * j))) +                     \
              dot(input.weights1, (float4)(input.bones1 == (uint4)(3 * j)))) *                    \
             float3(dot(p, boneRows[3 * j]), dot(p, boneRows[3 * j + 1]), dot(p, boneRows[3 * j + 2]));
#else
#define BONE(j)                                                                                   \
  skinned += dot(input.weights0, (float4)(input.bones0 == (uint4)(3 * j))) *                      \
             float3(dot(p, boneRows[3 * j]), dot(p, boneRows[3 * j + 1]), dot(p, boneRows[3 * j + 2]));
#endif

VSOut ModelVertex(ModelIn input) {
  VSOut output;
#if OUTLINE
  float4 p = float4(input.position + input.normal * outlineWidth.x, 1.0);
#else
  float4 p = float4(input.position, 1.0);
#endif
#if SKIN == 0
  float4 world = TRANSFORM3(p, worldMatrix);
#else
  float3 skinned = float3(0.0, 0.0, 0.0);
  BONE(0) BONE(1) BONE(2) BONE(3) BONE(4) BONE(5) BONE(6) BONE(7) BONE(8)
  BONE(9) BONE(10) BONE(11) BONE(12) BONE(13) BONE(14) BONE(15) BONE(16) BONE(17)
  BONE(18) BONE(19) BONE(20) BONE(21) BONE(22) BONE(23) BONE(24) BONE(25) BONE(26)
  BONE(27) BONE(28) BONE(29) BONE(30) BONE(31) BONE(32) BONE(33) BONE(34) BONE(35)
  BONE(36) BONE(37) BONE(38) BONE(39) BONE(40) BONE(41) BONE(42) BONE(43) BONE(44)
  BONE(45) BONE(46) BONE(47) BONE(48) BONE(49) BONE(50) BONE(51) BONE(52) BONE(53)
  float4 world = float4(skinned, 1.0);
#endif
  // The projection constant takes the view's space to the draw area's clip space.
  float4 view = TRANSFORM3(world, viewMatrix);
  output.position = TRANSFORM4(view, projectionMatrix);
  // The vertex colour or the material's: use-vertex-diffuse is 0 or 1.
  float4 material = lerp(commonRows[42], input.diffuse, vertexUse.x);
#if LIT_NO_LIGHTS
  output.diffuse = float4(saturate(commonRows[44].rgb), material.a);
#else
  output.diffuse = material;
#endif
  output.specular = float4(0.0, 0.0, 0.0, 0.0);
  output.uv0 = input.uv0.xy;
  output.uv1 = input.uv1.xy;
  return output;
}

// The diffuse texture (the white one without) times the vertex colour and
// the factor colour, whose alpha carries the mesh's opacity.
PSOut ModelPixel(VSOut input) {
  float4 c = texture0.Sample(sampler0, input.uv0) * input.diffuse * factorColor;
  FINISH(c)
}
