// The model vertex shader of the per-pixel pairs: the vertex placed, and its
// view-space position and normal, its material colours and both texture
// coordinate sets handed on for the pixel shader to light.
//   SKIN 0-2   rigid, four bones, eight bones
//   BUMP       rigid: the tangent and binormal in view space for a normal map
// Registers: c0 = (0, 1, 0, 0); c2-c5 projection and c6-c9 view, both
// transposed; c11 and c12 the material's diffuse and specular colours;
// c43.xy 1 where the vertex's diffuse or specular colour replaces the
// material's; c88-c89 the texture-coordinate transform; from c94 the world
// matrix or the bones, three rows each, a bone byte being the first
// register of its rows.
#ifndef SKIN
#define SKIN 0
#endif
#ifndef BUMP
#define BUMP 0
#endif
// One bone's share `weight` of the position (r1) and normal (r5) through
// the rows that `bone` names.
#define BONE(bone, weight) mova a0.x, bone  dp4 r2.x, r0, c94[a0.x]  dp4 r2.y, r0, c95[a0.x]  dp4 r2.z, r0, c96[a0.x]  mad r1.xyz, r2, weight, r1  dp3 r6.x, v1, c94[a0.x]  dp3 r6.y, v1, c95[a0.x]  dp3 r6.z, v1, c96[a0.x]  mad r5.xyz, r6, weight, r5
// A direction of the mesh (`from`) through the world matrix's rows and the
// view into `to`.
#define TURN(from, to) dp3 r6.x, from, c94  dp3 r6.y, from, c95  dp3 r6.z, from, c96  dp3 to.x, r6, c6  dp3 to.y, r6, c7  dp3 to.z, r6, c8  mov to.w, c0.x
vs_3_0
dcl_position v0
dcl_normal v1
dcl_color v2
dcl_color1 v8
dcl_texcoord v3
dcl_texcoord1 v9
#if BUMP
dcl_tangent v10
dcl_binormal v11
#endif
#if SKIN >= 1
dcl_blendindices v4
dcl_blendweight v5
#endif
#if SKIN == 2
dcl_blendindices1 v6
dcl_blendweight1 v7
#endif
dcl_position o0
dcl_texcoord0 o1
dcl_texcoord1 o2
dcl_texcoord2 o3
dcl_texcoord3 o4
dcl_texcoord4 o5
#if BUMP
dcl_texcoord5 o6
dcl_texcoord6 o7
#endif
mov r0, v0
mov r0.w, c0.y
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
BONE(v4.x, v5.x)
BONE(v4.y, v5.y)
BONE(v4.z, v5.z)
BONE(v4.w, v5.w)
#endif
#if SKIN == 2
BONE(v6.x, v7.x)
BONE(v6.y, v7.y)
BONE(v6.z, v7.z)
BONE(v6.w, v7.w)
#endif
mov r1.w, c0.y
dp4 r2.x, r1, c6
dp4 r2.y, r1, c7
dp4 r2.z, r1, c8
dp4 r2.w, r1, c9
dp4 o0.x, r2, c2
dp4 o0.y, r2, c3
dp4 o0.z, r2, c4
dp4 o0.w, r2, c5
mov o2, r2
// The normal in view space; the pixel shader makes it unit length.
dp3 o3.x, r5, c6
dp3 o3.y, r5, c7
dp3 o3.z, r5, c8
mov o3.w, c0.x
#if BUMP
TURN(v10, o6)
TURN(v11, o7)
#endif
// The vertex colours or the material's, as c43 picks.
mov r3, v2
add r3, r3, -c11
mad o4, r3, c43.x, c11
mov r3, v8
add r3, r3, -c12
mad o5, r3, c43.y, c12
dp4 o1.x, v3, c88
dp4 o1.y, v3, c89
// The second set as it is, for the second texture.
mov o1.zw, v9.xyxy
