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
//                   ModelVertexPerPixel.asm: lit here by device lights
//                   0 .. LIGHTS - 1 (1-6), each by the type c216 + i names
//                   (x 0 directional, y 0 spot, else -1), with the light
//                   blocks from c32 + 7i, c1 the global ambient times the
//                   material's plus its emissive, c4.x the specular power
//   SPECULAR        per pixel: the specular light is summed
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
// The sums of lights 0 .. LIGHTS - 1 at the pixel: r1 the view-space
// position, r2 the unit normal, r3 the unit eye vector; r13 the diffuse light
// and the intensity, r11 the ambient, r12 the specular; r20-r27 the light
// being lit (its block and its type), r4 the unit vector to it, r5.x its share.
#define IN_UV v0
#define DIFFUSE_LIGHT r13
#define AMBIENT_LIGHT r11
#define SPECULAR_LIGHT r12
#define NORMAL r14
#define MATERIAL v3
#define MATERIAL_SPECULAR r16
#define LIT_DIFFUSE r17
#define LIT_SPECULAR r18
#define LOAD(position, direction, diffuse, specular, ambient, a, b, type) mov r20, position  mov r21, direction  mov r22, diffuse  mov r23, specular  mov r24, ambient  mov r25, a  mov r26, b  mov r27, type
#if SPECULAR
#define SHINE add r7.xyz, r4, r3  nrm r8.xyz, r7  dp3 r6.y, r2, r8  max r6.y, r6.y, c31.x  pow r6.y, r6.y, c4.x  mul r6.y, r6.y, r5.x  mad r12.xyz, r23, r6.y, r12
#else
#define SHINE
#endif
// Toward a point or spot light, its attenuation (a zero denominator counts
// as 1) and range, a spot light's cone; a directional light's direction and
// a share of 1 in their place.
#define LIGHT add r4.xyz, r20, -r1  dp3 r5.y, r4, r4  rsq r5.z, r5.y  mul r4.xyz, r4, r5.z  rcp r5.w, r5.z  mad r6.x, r25.w, r5.w, r25.z  mad r6.x, r26.x, r5.y, r6.x  abs r6.y, r6.x  cmp r6.x, -r6.y, c31.y, r6.x  rcp r5.x, r6.x  add r6.z, r25.x, -r5.y  cmp r5.x, r6.z, r5.x, c31.x  nrm r7.xyz, r21  dp3 r6.w, -r4, r7  add r6.w, r6.w, -r26.y  mul_sat r6.w, r6.w, r26.z  pow r6.w, r6.w, r25.y  mul r6.w, r5.x, r6.w  cmp r5.x, r27.y, r6.w, r5.x  cmp r4.xyz, r27.x, -r7, r4  cmp r5.x, r27.x, c31.y, r5.x  dp3 r6.x, r2, r4  max r6.x, r6.x, c31.x  mul r6.x, r6.x, r5.x  add r13.w, r13.w, r6.x  mad r13.xyz, r22, r6.x, r13  mad r11.xyz, r24, r5.x, r11  SHINE
ps_3_0
def c31, 0, 1, 0.5, 0.00001
def c30, 0.0000001, -0.5, 0, 0
dcl_texcoord0 v0
dcl_texcoord1 v1.xyz
dcl_texcoord2 v2.xyz
dcl_texcoord3 v3
dcl_texcoord4 v4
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
mov r1.xyz, v1
nrm r2.xyz, v2
nrm r3.xyz, -v1
mov r11, c31.x
mov r12, c31.x
mov r13, c31.x
LOAD(c32, c33, c34, c35, c36, c37, c38, c216)
LIGHT
#if LIGHTS > 1
LOAD(c39, c40, c41, c42, c43, c44, c45, c217)
LIGHT
#endif
#if LIGHTS > 2
LOAD(c46, c47, c48, c49, c50, c51, c52, c218)
LIGHT
#endif
#if LIGHTS > 3
LOAD(c53, c54, c55, c56, c57, c58, c59, c219)
LIGHT
#endif
#if LIGHTS > 4
LOAD(c60, c61, c62, c63, c64, c65, c66, c220)
LIGHT
#endif
#if LIGHTS > 5
LOAD(c67, c68, c69, c70, c71, c72, c73, c221)
LIGHT
#endif
add r11.xyz, r11, c1
mov r14.xyz, r2
mov r14.w, c31.y
#if SPECULAR
mov r16, v4
#else
mov r16, c31.x
#endif
// The lit colours, at most white.
mad_sat r17.xyz, v3, r13, r11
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
dp3 r10.x, MATERIAL_SPECULAR, c31.y
cmp r10.x, -r10.x, c31.x, c31.y
mul r10.x, r10.x, r9.w
lrp r0.xyz, r10.x, r7, r0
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
mov oC0, r0
