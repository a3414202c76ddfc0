// The model pixel shader of the per-pixel pairs, lit here by device lights
// 0 .. LIGHTS - 1 as the fixed-function pipeline lights a vertex:
//   LIGHTS            0-6; 0: unlit, the material colour (with lighting on,
//                     c90.x = 1, the ambient alone)
//   LIT_LIGHTS        the lights' code, which the shader tool writes: per
//                     light its registers into r20-r26, its shadow factor
//                     into r27.x (1 for lights 3-5 and without SHADOW), then
//                     POINT_LIGHT, SPOT_LIGHT or DIRECTIONAL_LIGHT
//   SECOND 0-4        the second texture (sampler 7, set 1): none, over by
//                     its alpha, added, multiplied, multiplied twice
//   BUMP              the normal bent by the normal map (sampler 1) in the
//                     tangent space the vertex shader hands on
//   SHADOW            the shadow maps (samplers 8-10) shade lights 0-2
// Registers: c1 the global ambient times the material's plus its emissive;
// c4.x the specular power; c5.w the texture factor's alpha; c8 the fog
// colour; c18-c21 per shadow map five floats: the depth bias, a second
// parameter, and whether lights 0-2 take their shadow from it; c32 + 7i light
// i: view-space position and direction, diffuse, specular, ambient times the
// material's, (range squared, falloff, attenuation 0, attenuation 1),
// (attenuation 2, cos(phi / 2), 1 / (cos(theta / 2) - cos(phi / 2)), 0).
// In: the texture coordinates, the view-space position (w the fog factor)
// and normal, the diffuse and specular colours, the tangent and binormal,
// the position in each shadow map. Temporaries: r1 the position, r2 the
// unit normal, r3 the unit eye vector, r4 the unit vector to the light,
// r5.x the light's share and r5.w its direct share; r10-r12 the diffuse,
// ambient and specular sums; r16.xyz the shadow factors of lights 0-2.
#ifndef SECOND
#define SECOND 0
#endif
#ifndef BUMP
#define BUMP 0
#endif
#ifndef SHADOW
#define SHADOW 0
#endif
#ifndef LIT_LIGHTS
#define LIT_LIGHTS
#endif
// The half-vector specular term, its base kept above 0 for a power of 0.
// A material without specular has its colours at 0 (at most 1e-5), so
// one shader serves with and without.
#define SHINE add r7.xyz, r4, r3  nrm r8.xyz, r7  dp3 r6.y, r2, r8  max r6.y, r6.y, c222.x  pow r6.y, r6.y, c4.x  mul r6.y, r6.y, r5.w  mad r12.xyz, r23, r6.y, r12
// The sums of one light whose direction (r4), share (r5.x) and shadow
// factor (r27.x) are known; the ambient share is not shaded.
#define SUMS mul r5.w, r5.x, r27.x  dp3 r6.x, r2, r4  max r6.x, r6.x, c223.x  mul r6.x, r6.x, r5.w  mad r10.xyz, r22, r6.x, r10  mad r11.xyz, r24, r5.x, r11  SHINE
// Toward a point or spot light: its attenuation (a zero denominator counts
// as 1), nothing beyond its range.
#define TOWARD add r4.xyz, r20, -r1  dp3 r5.y, r4, r4  rsq r5.z, r5.y  mul r4.xyz, r4, r5.z  rcp r5.w, r5.z  mad r6.x, r25.w, r5.w, r25.z  mad r6.x, r26.x, r5.y, r6.x  abs r6.y, r6.x  cmp r6.x, -r6.y, c223.y, r6.x  rcp r5.x, r6.x  add r6.z, r25.x, -r5.y  cmp r5.x, r6.z, r5.x, c223.x
// A spot light's cone.
#define CONE nrm r7.xyz, r21  dp3 r6.w, -r4, r7  add r6.w, r6.w, -r26.y  mul_sat r6.w, r6.w, r26.z  pow r6.w, r6.w, r25.y  mul r5.x, r5.x, r6.w
#define POINT_LIGHT TOWARD  SUMS
#define SPOT_LIGHT TOWARD  CONE  SUMS
#define DIRECTIONAL_LIGHT nrm r4.xyz, -r21  mov r5.x, c223.y  SUMS
// How much of lights 0-2 the shadow map `map` leaves at this pixel, into
// r16.xyz: a point outside the map (or behind its light, as an empty slot's
// matrix puts every point) is lit; else it is in shadow when its depth less
// the `bias` lies beyond the depth the map holds; f0-f2 whether each light
// takes its shadow from the map.
#define SHADOW_SLOT(at, map, bias, f0, f1, f2) rcp r13.w, at.w  mul r13.xyz, at, r13.w  mad r14.x, r13.x, c223.z, c223.z  mad r14.y, r13.y, -c223.z, c223.z  texld r15, r14, map  add r13.z, r13.z, -bias  add r13.z, r13.z, -r15.x  cmp r13.z, -r13.z, c223.x, c223.y  abs r14.zw, r13.xyxy  add r14.zw, -r14, c223.y  cmp r14.zw, r14, c223.y, c223.x  mul r13.z, r13.z, r14.z  mul r13.z, r13.z, r14.w  cmp r13.w, -at.w, c223.x, c223.y  mul r13.z, r13.z, r13.w  mov r17.x, f0  mov r17.y, f1  mov r17.z, f2  mad r17.xyz, -r13.z, r17, c223.y  mul r16.xyz, r16, r17
ps_3_0
def c223, 0, 1, 0.5, 2
def c222, 0.0000001, 0, 0, 0
dcl_texcoord0 v0
dcl_texcoord1 v1
dcl_texcoord2 v2.xyz
dcl_texcoord3 v3
dcl_texcoord4 v4
#if BUMP
dcl_texcoord5 v5.xyz
dcl_texcoord6 v6.xyz
dcl_2d s1
#endif
#if SHADOW
dcl_texcoord7 v7
dcl_texcoord8 v8
dcl_texcoord9 v9
dcl_2d s8
dcl_2d s9
dcl_2d s10
#endif
dcl_2d s0
#if SECOND
dcl_2d s7
#endif
dcl_2d s2
#if LIGHTS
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
mov r16.xyz, c223.y
#if SHADOW
SHADOW_SLOT(v7, s8, c18.x, c18.z, c18.w, c19.x)
SHADOW_SLOT(v8, s9, c19.y, c19.w, c20.x, c20.y)
SHADOW_SLOT(v9, s10, c20.z, c21.x, c21.y, c21.z)
#endif
nrm r3.xyz, -v1
mov r10.xyz, c223.x
mov r11.xyz, c223.x
mov r12.xyz, c223.x
LIT_LIGHTS
// The lit diffuse colour, at most 1.
mul r4.xyz, v3, r10
add r4.xyz, r4, r11
add_sat r4.xyz, r4, c1
#else
// Unlit: the material colour, or with lighting on the ambient alone.
add r4.xyz, c1, -v3
mad_sat r4.xyz, r4, c90.x, v3
#endif
mov r4.w, v3.w
// Times the texture, the second texture over it; the specular colour
// through the specular map (sampler 2, white without one) added, the
// texture factor's alpha, the fog.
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
#if LIGHTS
mul_sat r5.xyz, v4, r12
texld r9, v0, s2
mul r5.xyz, r5, r9
add_sat r0.xyz, r0, r5
#endif
mul r0.a, r0.a, c5.w
lrp r0.rgb, v1.w, r0, c8
mov oC0, r0
