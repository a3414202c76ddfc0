// The model vertex shader:
//   SKIN 0-2   rigid, four bones, eight bones
//   OUTLINE    the outline pass: pushed out along the normal by c42.x, in
//              the material colour
//   LIGHTS 0-3 unlit, or lit by that many directional lights (c14 + 7i:
//              view-space direction at +1, diffuse at +2, ambient times the
//              material's at +4) over c1, the global ambient times the
//              material's plus its emissive
// Registers: c0 = (0, 1, 0, 0); c2-c5 projection and c6-c9 view, both
// transposed; c11 material diffuse; c43.x 1 when the vertex colour replaces
// it; c88-c89 the texture-coordinate transform; from c94 the world matrix
// or the bones, three rows each. A bone byte is the first register of its
// rows, counted from c94.
#ifndef SKIN
#define SKIN 0
#endif
#ifndef OUTLINE
#define OUTLINE 0
#endif
#ifndef LIGHTS
#define LIGHTS 0
#endif
vs_2_0
dcl_position v0
dcl_normal v1
dcl_color v2
dcl_texcoord v3
#if SKIN >= 1
dcl_blendindices v4
dcl_blendweight v5
#endif
#if SKIN == 2
dcl_blendindices1 v6
dcl_blendweight1 v7
#endif
mov r0, v0
mov r0.w, c0.y
#if OUTLINE
mad r0.xyz, v1, c42.x, r0
#endif
#if SKIN == 0
dp4 r1.x, r0, c94
dp4 r1.y, r0, c95
dp4 r1.z, r0, c96
dp3 r5.x, v1, c94
dp3 r5.y, v1, c95
dp3 r5.z, v1, c96
#else
mov r1, c0.x
mov r5, c0.x
mova a0.x, v4.x
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v5.x, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v5.x, r5
mova a0.x, v4.y
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v5.y, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v5.y, r5
mova a0.x, v4.z
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v5.z, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v5.z, r5
mova a0.x, v4.w
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v5.w, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v5.w, r5
#endif
#if SKIN == 2
mova a0.x, v6.x
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v7.x, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v7.x, r5
mova a0.x, v6.y
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v7.y, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v7.y, r5
mova a0.x, v6.z
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v7.z, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v7.z, r5
mova a0.x, v6.w
dp4 r2.x, r0, c94[a0.x]
dp4 r2.y, r0, c95[a0.x]
dp4 r2.z, r0, c96[a0.x]
mad r1.xyz, r2, v7.w, r1
dp3 r6.x, v1, c94[a0.x]
dp3 r6.y, v1, c95[a0.x]
dp3 r6.z, v1, c96[a0.x]
mad r5.xyz, r6, v7.w, r5
#endif
mov r1.w, c0.y
dp4 r2.x, r1, c6
dp4 r2.y, r1, c7
dp4 r2.z, r1, c8
dp4 r2.w, r1, c9
dp4 oPos.x, r2, c2
dp4 oPos.y, r2, c3
dp4 oPos.z, r2, c4
dp4 oPos.w, r2, c5
#if OUTLINE
// The outline colour is the material's.
mov oD0, c11
#elif LIGHTS
// The world normal in view space, unit length.
dp3 r7.x, r5, c6
dp3 r7.y, r5, c7
dp3 r7.z, r5, c8
dp3 r7.w, r7, r7
rsq r7.w, r7.w
mul r7.xyz, r7, r7.w
mov r3, v2
add r3, r3, -c11
mad r3, r3, c43.x, c11
mov r9, c1
dp3 r8.x, r7, -c15
max r8.x, r8.x, c0.x
mul r10, c16, r8.x
mad r9.xyz, r10, r3, r9
add r9.xyz, r9, c18
#if LIGHTS >= 2
dp3 r8.x, r7, -c22
max r8.x, r8.x, c0.x
mul r10, c23, r8.x
mad r9.xyz, r10, r3, r9
add r9.xyz, r9, c25
#endif
#if LIGHTS >= 3
dp3 r8.x, r7, -c29
max r8.x, r8.x, c0.x
mul r10, c30, r8.x
mad r9.xyz, r10, r3, r9
add r9.xyz, r9, c32
#endif
mov r9.w, r3.w
mov oD0, r9
#else
// The vertex colour or the material's, as c43.x picks.
mov r3, v2
add r3, r3, -c11
mad oD0, r3, c43.x, c11
#endif
// The texture coordinates through the material's transform, c88-c89.
dp4 oT0.x, v3, c88
dp4 oT0.y, v3, c89
