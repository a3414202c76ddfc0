// The model pixel shader of the per-pixel pairs, lit here by device lights
// 0 .. LIGHTS - 1 as the fixed-function pipeline lights a vertex:
//   LIGHTS            1-6
//   LIGHT0 - LIGHT5   each light's kind: POINT_LIGHT, SPOT_LIGHT or
//                     DIRECTIONAL_LIGHT
//   SPECULAR          the half-vector specular term
//   SECOND 0-4        the second texture (sampler 7, set 1): none, over by
//                     its alpha, added, multiplied, multiplied twice
//   SPECULAR_MAP      the specular colour through the specular map (sampler 2)
//   BUMP              the normal bent by the normal map (sampler 1) in the
//                     tangent space the vertex shader hands on
// Registers: c1 the global ambient times the material's plus its emissive;
// c4.x the specular power; c5.w the texture factor's alpha; c32 + 7i light
// i: view-space position and direction, diffuse, specular, ambient times the
// material's, (range squared, falloff, attenuation 0, attenuation 1),
// (attenuation 2, cos(phi / 2), 1 / (cos(theta / 2) - cos(phi / 2)), 0).
// In: the texture coordinates, the view-space position and normal, the
// diffuse and specular colours. Temporaries: r1 the position, r2 the unit
// normal, r3 the unit eye vector, r4 the unit vector to the light, r5.x the
// light's share; r10-r12 the diffuse, ambient and specular sums; r20-r26
// the registers of the light being lit. This assembler's preprocessor
// expands no macro call inside another, so only the light's registers
// are a call.
#ifndef SPECULAR
#define SPECULAR 0
#endif
#ifndef SECOND
#define SECOND 0
#endif
#ifndef SPECULAR_MAP
#define SPECULAR_MAP 0
#endif
#ifndef BUMP
#define BUMP 0
#endif
#define LOAD(position, direction, diffuse, specular, ambient, a, b) mov r20, position  mov r21, direction  mov r22, diffuse  mov r23, specular  mov r24, ambient  mov r25, a  mov r26, b
#if SPECULAR
#define SHINE add r7.xyz, r4, r3  nrm r8.xyz, r7  dp3 r6.y, r2, r8  max r6.y, r6.y, c223.x  pow r6.y, r6.y, c4.x  mul r6.y, r6.y, r5.x  mad r12.xyz, r23, r6.y, r12
#else
#define SHINE
#endif
// The sums of one light whose direction (r4) and share (r5.x) are known.
#define SUMS dp3 r6.x, r2, r4  max r6.x, r6.x, c223.x  mul r6.x, r6.x, r5.x  mad r10.xyz, r22, r6.x, r10  mad r11.xyz, r24, r5.x, r11  SHINE
// Toward a point or spot light: its attenuation (a zero denominator counts
// as 1), nothing beyond its range.
#define TOWARD add r4.xyz, r20, -r1  dp3 r5.y, r4, r4  rsq r5.z, r5.y  mul r4.xyz, r4, r5.z  rcp r5.w, r5.z  mad r6.x, r25.w, r5.w, r25.z  mad r6.x, r26.x, r5.y, r6.x  abs r6.y, r6.x  cmp r6.x, -r6.y, c223.y, r6.x  rcp r5.x, r6.x  add r6.z, r25.x, -r5.y  cmp r5.x, r6.z, r5.x, c223.x
// A spot light's cone.
#define CONE nrm r7.xyz, r21  dp3 r6.w, -r4, r7  add r6.w, r6.w, -r26.y  mul_sat r6.w, r6.w, r26.z  pow r6.w, r6.w, r25.y  mul r5.x, r5.x, r6.w
#define POINT_LIGHT TOWARD  SUMS
#define SPOT_LIGHT TOWARD  CONE  SUMS
#define DIRECTIONAL_LIGHT nrm r4.xyz, -r21  mov r5.x, c223.y  SUMS
ps_3_0
def c223, 0, 1, 0.5, 2
dcl_texcoord0 v0
dcl_texcoord1 v1.xyz
dcl_texcoord2 v2.xyz
dcl_texcoord3 v3
dcl_texcoord4 v4
#if BUMP
dcl_texcoord5 v5.xyz
dcl_texcoord6 v6.xyz
dcl_2d s1
#endif
dcl_2d s0
#if SECOND
dcl_2d s7
#endif
#if SPECULAR_MAP
dcl_2d s2
#endif
mov r1.xyz, v1
nrm r2.xyz, v2
#if BUMP
// The normal map's texel in the surface's tangent space.
texld r7, v0, s1
mad r7.xyz, r7, c223.w, -c223.y
nrm r8.xyz, v5
nrm r9.xyz, v6
mul r8.xyz, r8, r7.x
mad r8.xyz, r9, r7.y, r8
mad r8.xyz, r2, r7.z, r8
nrm r2.xyz, r8
#endif
nrm r3.xyz, -v1
mov r10.xyz, c223.x
mov r11.xyz, c223.x
mov r12.xyz, c223.x
LOAD(c32, c33, c34, c35, c36, c37, c38)
LIGHT0
#if LIGHTS > 1
LOAD(c39, c40, c41, c42, c43, c44, c45)
LIGHT1
#endif
#if LIGHTS > 2
LOAD(c46, c47, c48, c49, c50, c51, c52)
LIGHT2
#endif
#if LIGHTS > 3
LOAD(c53, c54, c55, c56, c57, c58, c59)
LIGHT3
#endif
#if LIGHTS > 4
LOAD(c60, c61, c62, c63, c64, c65, c66)
LIGHT4
#endif
#if LIGHTS > 5
LOAD(c67, c68, c69, c70, c71, c72, c73)
LIGHT5
#endif
// The lit diffuse colour, at most 1, times the texture, the second texture
// over it; the specular colour added.
mul r4.xyz, v3, r10
add r4.xyz, r4, r11
add_sat r4.xyz, r4, c1
mov r4.w, v3.w
texld r0, v0, s0
mul r0, r0, r4
#if SECOND
mov r9.xy, v0.zwzw
texld r9, r9, s7
#endif
#if SECOND == 1
lrp r0.rgb, r9.a, r9, r0
#elif SECOND == 2
add r0.rgb, r0, r9
#elif SECOND == 3
mul r0.rgb, r0, r9
#elif SECOND == 4
mul r0.rgb, r0, r9
add r0.rgb, r0, r0
#endif
mov_sat r0, r0
#if SPECULAR
mul_sat r5.xyz, v4, r12
#if SPECULAR_MAP
texld r9, v0, s2
mul r5.xyz, r5, r9
#endif
add_sat r0.xyz, r0, r5
#endif
mul r0.a, r0.a, c5.w
mov oC0, r0
