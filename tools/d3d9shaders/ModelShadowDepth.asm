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
// coordinates' transform, from c94 the world matrix or the bones.
#ifndef SKIN
#define SKIN 0
#endif

#if VERTEX
// The rows of the world matrix, or of the bones weighed by the vertex's
// weights, into r8-r10; through them the world position into r1, the view
// position into r4 (c6-c9) and the clip position into r2 (c2-c5).
#define BONE(bone, weight) mova a0.x, bone  mad r8, c94[a0.x], weight, r8  mad r9, c95[a0.x], weight, r9  mad r10, c96[a0.x], weight, r10
vs_2_0
dcl_position v0
dcl_color v2
dcl_texcoord v4
#if SKIN >= 1
dcl_blendindices v5
dcl_blendweight v6
#endif
#if SKIN == 2
dcl_blendindices1 v7
dcl_blendweight1 v8
#endif
mov r0, v0
mov r0.w, c0.y
#if SKIN == 0
mov r8, c94
mov r9, c95
mov r10, c96
#else
mov r8, c0.x
mov r9, c0.x
mov r10, c0.x
BONE(v5.x, v6.x)
BONE(v5.y, v6.y)
BONE(v5.z, v6.z)
BONE(v5.w, v6.w)
#endif
#if SKIN == 2
BONE(v7.x, v8.x)
BONE(v7.y, v8.y)
BONE(v7.z, v8.z)
BONE(v7.w, v8.w)
#endif
dp4 r1.x, r0, r8
dp4 r1.y, r0, r9
dp4 r1.z, r0, r10
mov r1.w, c0.y
dp4 r4.x, r1, c6
dp4 r4.y, r1, c7
dp4 r4.z, r1, c8
dp4 r4.w, r1, c9
dp4 r2.x, r4, c2
dp4 r2.y, r4, c3
dp4 r2.z, r4, c4
dp4 r2.w, r4, c5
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
