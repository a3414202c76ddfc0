// The model shaders of the shadow-map pass: drawn into a shadow map, every
// material leaves its depth, which the shadowed shaders compare with.
//   VERTEX 1   the vertex shader: placed as ModelVertex.asm places it
//              (SKIN 0-2), the clip-space z and w handed on in t1, the
//              vertex colour or the material's (c43.x) for its alpha, no fog
//   VERTEX 0   the pixel shader: z / w into red, green and blue; the alpha,
//              the diffuse texture's times the colour's and the texture
//              factor's (c5), still tests and blends
// Registers as ModelVertex.asm names them: c0 = (0, 1, 0, 0), c2-c5
// projection, c6-c9 view, c11 material diffuse, c88-c89 the texture
// coordinates' transform, from c94 the world matrix or the bones
// (ModelSkin.inc).
#ifndef SKIN
#define SKIN 0
#endif

#if VERTEX
vs_2_0
#include "ModelInputs.inc"
mov r0, v0
mov r0.w, c0.y
// The clip position into r2, for its z and w.
#define OPOS r2
#include "ModelSkin.inc"
mov oPos, r2
mov oT1.xy, r2.zwzw
mov r3, v2
add r3, r3, -c11
mad r3, r3, c43.x, c11
mov oD0, r3
// Fogged, the map would hold the fog colour.
mov oFog, c0.y
dp4 oT0.x, v4, c88
dp4 oT0.y, v4, c89
#else
ps_2_0
dcl v0
dcl t0.xy
dcl t1.xy
dcl_2d s0
texld r0, t0, s0
mul r0.a, r0.a, v0.a
mul r0.a, r0.a, c5.w
rcp r1.x, t1.y
mul r0.rgb, t1.x, r1.x
mov oC0, r0
#endif
