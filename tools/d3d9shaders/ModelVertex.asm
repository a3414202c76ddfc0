// The model vertex shader:
//   SKIN 0-2       rigid, four bones, eight bones
//   OUTLINE        the outline pass: pushed out along the normal by c42.x, in
//                  the material colour
//   LIGHT0-LIGHT2  the lights of slots 0-2 by their kind: DIRECTIONAL, POINT,
//                  SPOT or NO_LIGHT; LIGHTS the number of them that light
//   SPECULAR       the lights' specular share times the material's in oD1
//                  (else oD1 is black)
//   FOG 0-3        none, exponential, squared exponential, linear: the fog
//                  factor by view depth into oFog
//   TOON           the toon kinds: the light sums apart from the lit colours
//                  for ModelPixelToon.asm (oT1 the diffuse light and the
//                  intensity, oT2 the ambient light, oT3 the specular light,
//                  oT4 the unit view-space normal and whether it is lit, oT5
//                  and oT6 the diffuse and specular colours); unlit, as by a
//                  white light along the normal
// Lit, the colour is c1 (the global ambient times the material's plus its
// emissive) plus each light's share, as the fixed-function pipeline lights:
// its diffuse times the angle onto the normal times the material colour,
// its ambient (times the material's), both times the attenuation (a zero
// denominator counts as 1, nothing beyond the range) and the cone of a spot
// light. Unlit, it is the vertex colour or the material's; with lighting on
// but no light (c90.x = 1) the ambient alone.
// Registers: c0 = (0, 1, 0, 0); c2-c5 projection and c6-c9 view, both
// transposed; c10 the fog (end / (end - start), -1 / (end - start), density,
// e); c11 material diffuse, c12 specular, c13.x power; light i from c14 + 7i:
// view-space position, view-space direction, diffuse, specular, ambient
// times the material's, (range squared, falloff, attenuation 0, 1),
// (attenuation 2, cos(phi / 2), 1 / (cos(theta / 2) - cos(phi / 2))); c43.xy
// 1 when the vertex colours replace the material's diffuse and specular;
// c88-c89 the texture-coordinate transform; from c94 the world matrix or
// the bones, three rows each (ModelSkin.inc).
#ifndef SKIN
#define SKIN 0
#endif
#ifndef OUTLINE
#define OUTLINE 0
#endif
#ifndef LIGHTS
#define LIGHTS 0
#endif
#ifndef LIGHT0
#define LIGHT0 NO_LIGHT
#endif
#ifndef LIGHT1
#define LIGHT1 NO_LIGHT
#endif
#ifndef LIGHT2
#define LIGHT2 NO_LIGHT
#endif
#ifndef SPECULAR
#define SPECULAR 0
#endif
#ifndef FOG
#define FOG 0
#endif
#ifndef TOON
#define TOON 0
#endif

// The lights, c14[a0.x] on: a0.x is 7 times the light's slot. Each
// leaves the unit vector towards the light in r8 and its attenuation
// (times the cone) in r10.w, then adds its share: r4 is the view-space
// position, r7 the unit normal, r5 the unit vector to the eye, r3 the
// material colour; r9 sums the colour, r11 the specular light. (The
// assembler's preprocessor hands no macro parameter on to another macro.)
#define NO_LIGHT
#define DIRECTIONAL dp3 r8.w, c15[a0.x], c15[a0.x]  rsq r8.w, r8.w  mul r8.xyz, c15[a0.x], -r8.w  mov r10.w, c0.y  SHARE
// The attenuation of a point light, zero past its range.
#define ATTENUATION add r8.xyz, c14[a0.x], -r4  dp3 r10.x, r8, r8  rsq r10.y, r10.x  mul r8.xyz, r8, r10.y  mul r10.y, r10.x, r10.y  mad r10.z, c19[a0.x].w, r10.y, c19[a0.x].z  mad r10.z, c20[a0.x].x, r10.x, r10.z  sge r6.x, r10.z, c0.x  sge r6.y, -r10.z, c0.x  mad r10.z, r6.x, r6.y, r10.z  rcp r10.w, r10.z  sge r6.x, c19[a0.x].x, r10.x  mul r10.w, r10.w, r6.x
#define POINT ATTENUATION  SHARE
// The cone: 0 outside phi, 1 inside theta, between them the falloff power
// of the way across.
#define SPOT ATTENUATION  dp3 r6.w, c15[a0.x], c15[a0.x]  rsq r6.w, r6.w  mul r6.xyz, c15[a0.x], r6.w  dp3 r6.x, -r8, r6  slt r6.z, c20[a0.x].y, r6.x  add r6.y, r6.x, -c20[a0.x].y  mul r6.y, r6.y, c20[a0.x].z  min r6.y, r6.y, c0.y  max r6.y, r6.y, c93.x  pow r6.y, r6.y, c19[a0.x].y  mul r6.y, r6.y, r6.z  mul r10.w, r10.w, r6.y  SHARE
#define SHARE dp3 r6.x, r7, r8  HALF_WAY  mov r6.w, c13.x  lit r6, r6  mul r6.yz, r6, r10.w  SUMS  SHINE
#if TOON
// The toon sums: the diffuse light and the intensity in r9, the ambient in r2.
#define SUMS mad r9.xyz, c16[a0.x], r6.y, r9  add r9.w, r9.w, r6.y  mad r2.xyz, c18[a0.x], r10.w, r2
#else
#define SUMS mul r2.xyz, c16[a0.x], r3  mad r9.xyz, r2, r6.y, r9  mad r9.xyz, c18[a0.x], r10.w, r9
#endif
#if SPECULAR
// N.H of the half-way vector into r6.y; the light's specular by lit's power.
#define HALF_WAY add r0.xyz, r8, r5  nrm r1.xyz, r0  dp3 r6.y, r7, r1
#define SHINE mad r11.xyz, c17[a0.x], r6.z, r11
#else
#define HALF_WAY
#define SHINE
#endif

vs_2_0
def c93, 0.000001, 0, 7, 14
#include "ModelInputs.inc"
mov r0, v0
mov r0.w, c0.y
#if OUTLINE
mad r0.xyz, v1, c42.x, r0
#endif
#define OPOS oPos
#include "ModelSkin.inc"
// The vertex colour or the material's, as c43.x picks.
mov r3, v2
add r3, r3, -c11
mad r3, r3, c43.x, c11
mov oD1, c0.x
#if OUTLINE
// The outline colour is the material's.
mov oD0, c11
#elif LIGHTS || TOON
// The world normal in view space, unit length; the unit vector to the eye.
dp3 r0.x, r5, c6
dp3 r0.y, r5, c7
dp3 r0.z, r5, c8
nrm r7.xyz, r0
mov r1, -r4
nrm r5.xyz, r1
mov r11, c0.x
#if TOON
mov r9, c0.x
mov r2, c0.x
#else
mov r9, c1
#endif
#if LIGHTS
mova a0.x, c93.y
LIGHT0
mova a0.x, c93.z
LIGHT1
mova a0.x, c93.w
LIGHT2
#endif
#if TOON
#if LIGHTS
mov r7.w, c0.y
add r2.xyz, r2, c1
#else
// Unlit (c90.x 0) a white light along the normal; lit, the ambient alone.
mov r7.w, c90.x
add r9, c0.y, -c90.x
mul r2.xyz, c1, c90.x
#endif
mov oT1, r9
mov oT2, r2
mov oT3, r11
mov oT4, r7
mov oT5, r3
// The lit colour, at most white as the colour output keeps it.
mad r1.xyz, r3, r9, r2
mov r1.w, r3.w
mov oD0, r1
#else
mov r9.w, r3.w
mov oD0, r9
#endif
#if SPECULAR
// The material's specular or the vertex's, as c43.y picks.
mov r2, v3
add r2, r2, -c12
mad r2, r2, c43.y, c12
#if TOON
#if LIGHTS == 0
mul r2, r2, c90.x
#endif
mov oT6, r2
mul oD1.xyz, r2, r11
#else
mul r2.xyz, r2, r11
mov r2.w, c0.x
mov oD1, r2
#endif
#elif TOON
mov oT6, c0.x
#endif
#else
add r2.xyz, c1, -r3
mad r3.xyz, r2, c90.x, r3
mov oD0, r3
#endif
#define FOG_OUT oFog
#include "ModelFog.inc"
// The texture coordinates through the material's transform, c88-c89.
dp4 oT0.x, v4, c88
dp4 oT0.y, v4, c89
