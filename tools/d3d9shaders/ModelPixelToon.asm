// The toon pixel shader of the ordinary pair, after ModelVertex.asm's TOON
// outputs, drawing as the Direct3D 11 model shader draws:
//   TOON 1-2        kind 1: the diffuse colour by the hue of the diffuse
//                   light, through the diffuse ramp (s3) at the brightest
//                   channel of ambient and diffuse light, then the specular
//                   colour by the hue of the specular light through the
//                   specular ramp (s4); kind 2: the lit colour times the
//                   diffuse ramp at the summed intensity, the sphere map,
//                   the lit specular colour added
//   RAMP_MULTIPLY   kind 1: the diffuse ramp multiplies (else over by its alpha)
//   RAMP_ADD        kind 1: the specular ramp adds (else over by its alpha,
//                   where there is a specular colour)
//   SPHERE 0-2      kind 2: none, multiplied, added (s5, by the view-space
//                   normal; only where lit)
//   PER_PIXEL       the per-pixel pair's (shader model 3), after
//                   ModelVertexPerPixel.asm: lit here by the lights of
//                   LIT_LIGHTS, which the shader tool writes (per light its
//                   registers, its shadow factor, its type from c216 + i,
//                   then ModelPerPixel.inc's TYPED_LIGHT), c1 the global
//                   ambient times the material's plus its emissive; the fog
//                   blended at the end
//   SPECULAR        per pixel: the specular light is summed
//   BUMP            per pixel, kind 1: the normal bent by the normal map
//   SHADOW          per pixel: the shadow maps shade lights 0-2
// The specular colour goes through the specular map (s2, white without
// one); the texture factor's alpha (c5.w) scales the alpha.
#ifndef TOON
#define TOON 1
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
#ifndef PER_PIXEL
#define PER_PIXEL 0
#endif
#ifndef SPECULAR
#define SPECULAR 0
#endif
// The hue of the light `v` into `hue`: its largest channel made 1, white for
// a grey (r2 is spent).
#define HUE(v, hue) max r2.x, v.x, v.y  max r2.x, r2.x, v.z  min r2.y, v.x, v.y  min r2.y, r2.y, v.z  add r2.y, r2.x, -r2.y  add r2.y, r2.y, -c31.w  max r2.z, r2.x, c30.x  rcp r2.z, r2.z  mul hue.xyz, v, r2.z  cmp hue.xyz, r2.y, hue, c31.y
#if PER_PIXEL == 0
// What the vertex shader summed and lit.
#define IN_UV t0
#define DIFFUSE_LIGHT t1
#define AMBIENT_LIGHT t2
#define SPECULAR_LIGHT t3
#define NORMAL t4
#define MATERIAL t5
#define MATERIAL_SPECULAR t6
#define LIT_DIFFUSE v0
#define LIT_SPECULAR v1
ps_2_0
def c31, 0, 1, 0.5, 0.00001
def c30, 0.0000001, -0.5, 0, 0
dcl t0.xy
dcl t1
dcl t2.xyz
dcl t3.xyz
dcl t4
dcl t5
dcl t6.xyz
dcl v0
dcl v1.rgb
#else
// ModelPerPixel.inc's sums, and after them r14 the unit normal (w 1: lit),
// r16 the specular colour, r17 and r18 the lit colours.
#define IN_UV v0
#define DIFFUSE_LIGHT r10
#define AMBIENT_LIGHT r11
#define SPECULAR_LIGHT r12
#define NORMAL r14
#define MATERIAL v3
#define MATERIAL_SPECULAR r16
#define LIT_DIFFUSE r17
#define LIT_SPECULAR r18
ps_3_0
def c31, 0, 1, 0.5, 0.00001
def c30, 0.0000001, -0.5, 0, 0
#include "ModelPerPixel.inc"
#endif
dcl_2d s0
dcl_2d s2
dcl_2d s3
#if TOON == 1
dcl_2d s4
#elif SPHERE
dcl_2d s5
#endif
#if PER_PIXEL
#include "ModelPerPixelSurface.inc"
LIT_LIGHTS
add r11.xyz, r11, c1
mov r14.xyz, r2
mov r14.w, c31.y
#if SPECULAR
mov r16, v4
#else
mov r16, c31.x
#endif
// The lit colours, at most white.
mad_sat r17.xyz, v3, r10, r11
mov r17.w, v3.w
mul_sat r18.xyz, r16, r12
#endif
texld r0, IN_UV, s0
texld r1, IN_UV, s2
#if TOON == 1
HUE(DIFFUSE_LIGHT, r3)
mul r4.xyz, MATERIAL, r3
mov r4.w, MATERIAL.w
mul r0, r0, r4
add r5.xyz, AMBIENT_LIGHT, DIFFUSE_LIGHT
max r5.x, r5.x, r5.y
max_sat r5.x, r5.x, r5.z
mov r5.y, r5.x
texld r6, r5, s3
#if RAMP_MULTIPLY
mul r0.xyz, r0, r6
#else
lrp r0.xyz, r6.w, r6, r0
#endif
mov_sat r0.xyz, r0
HUE(SPECULAR_LIGHT, r7)
max r8.x, SPECULAR_LIGHT.x, SPECULAR_LIGHT.y
max_sat r8.x, r8.x, SPECULAR_LIGHT.z
mov r8.y, r8.x
texld r9, r8, s4
mul r7.xyz, r7, MATERIAL_SPECULAR
mul r7.xyz, r7, r9
mul r7.xyz, r7, r1
#if RAMP_ADD
add r0.xyz, r0, r7
#else
dp3 r8.x, MATERIAL_SPECULAR, c31.y
cmp r8.x, -r8.x, c31.x, c31.y
mul r8.x, r8.x, r9.w
lrp r0.xyz, r8.x, r7, r0
#endif
#else
mul r0, r0, LIT_DIFFUSE
mov r2.xy, DIFFUSE_LIGHT.w
texld r3, r2, s3
mul r0.xyz, r0, r3
#if SPHERE
nrm r4.xyz, NORMAL
mad r5.x, r4.x, c31.z, c31.z
mad r5.y, r4.y, c30.y, c31.z
texld r6, r5, s5
#endif
#if SPHERE == 1
lrp r6.xyz, NORMAL.w, r6, c31.y
mul r0.xyz, r0, r6
#elif SPHERE == 2
mad r0.xyz, r6, NORMAL.w, r0
#endif
mov_sat r0.xyz, r0
mad r0.xyz, LIT_SPECULAR, r1, r0
#endif
mov_sat r0, r0
mul r0.w, r0.w, c5.w
#if PER_PIXEL
FOG_BLEND
#endif
mov oC0, r0
