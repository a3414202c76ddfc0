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
// The hue of the light `v` into `hue`: its largest channel made 1, white for
// a grey (r2 is spent).
#define HUE(v, hue) max r2.x, v.x, v.y  max r2.x, r2.x, v.z  min r2.y, v.x, v.y  min r2.y, r2.y, v.z  add r2.y, r2.x, -r2.y  add r2.y, r2.y, -c31.w  max r2.z, r2.x, c30.x  rcp r2.z, r2.z  mul hue.xyz, v, r2.z  cmp hue.xyz, r2.y, hue, c31.y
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
dcl_2d s0
dcl_2d s2
dcl_2d s3
#if TOON == 1
dcl_2d s4
#elif SPHERE
dcl_2d s5
#endif
texld r0, t0, s0
texld r1, t0, s2
#if TOON == 1
HUE(t1, r3)
mul r4.xyz, t5, r3
mov r4.w, t5.w
mul r0, r0, r4
add r5.xyz, t2, t1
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
HUE(t3, r7)
max r8.x, t3.x, t3.y
max_sat r8.x, r8.x, t3.z
mov r8.y, r8.x
texld r9, r8, s4
mul r7.xyz, r7, t6
mul r7.xyz, r7, r9
mul r7.xyz, r7, r1
#if RAMP_ADD
add r0.xyz, r0, r7
#else
dp3 r10.x, t6, c31.y
cmp r10.x, -r10.x, c31.x, c31.y
mul r10.x, r10.x, r9.w
lrp r0.xyz, r10.x, r7, r0
#endif
#else
mul r0, r0, v0
mov r2.xy, t1.w
texld r3, r2, s3
mul r0.xyz, r0, r3
#if SPHERE
nrm r4.xyz, t4
mad r5.x, r4.x, c31.z, c31.z
mad r5.y, r4.y, c30.y, c31.z
texld r6, r5, s5
#endif
#if SPHERE == 1
lrp r6.xyz, t4.w, r6, c31.y
mul r0.xyz, r0, r6
#elif SPHERE == 2
mad r0.xyz, r6, t4.w, r0
#endif
mov_sat r0.xyz, r0
mad r0.xyz, v1, r1, r0
#endif
mov_sat r0, r0
mul r0.w, r0.w, c5.w
mov oC0, r0
