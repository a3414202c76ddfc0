// The model vertex shader of the per-pixel pairs: the vertex placed, and its
// view-space position and normal, its material colours and both texture
// coordinate sets handed on for the pixel shader to light.
//   SKIN 0-2   rigid, four bones, eight bones
//   BUMP       the tangent and binormal in view space for a normal map
//   FOG 0-3    none, exponential, squared exponential, linear: the fog factor
//              by view depth (1 without fog) after the view-space position
//   SHADOW     the world position through each shadow map's matrix
// Registers: c0 = (0, 1, 0, 0); c2-c5 projection and c6-c9 view, both
// transposed; c10 the fog (end / (end - start), -1 / (end - start), density,
// e); c11 and c12 the material's diffuse and specular colours; c43.xy 1
// where the vertex's diffuse or specular colour replaces the material's;
// c44-c55 the three shadow maps' matrices, transposed; c88-c89 the
// texture-coordinate transform; from c94 the world matrix or the bones,
// three rows each (ModelSkin.inc).
#ifndef SKIN
#define SKIN 0
#endif
#ifndef BUMP
#define BUMP 0
#endif
#ifndef FOG
#define FOG 0
#endif
#ifndef SHADOW
#define SHADOW 0
#endif
// A direction of the mesh (`from`) through the world rows r8-r10 and the
// view into `to`.
#define TURN(from, to) dp3 r6.x, from, r8  dp3 r6.y, from, r9  dp3 r6.z, from, r10  dp3 to.x, r6, c6  dp3 to.y, r6, c7  dp3 to.z, r6, c8  mov to.w, c0.x
// The world position r1 through a shadow map's matrix rows into `to`.
#define PLACE(to, row0, row1, row2, row3) dp4 to.x, r1, row0  dp4 to.y, r1, row1  dp4 to.z, r1, row2  dp4 to.w, r1, row3
vs_3_0
#include "ModelInputs.inc"
dcl_texcoord1 v9
#if BUMP
dcl_tangent v10
dcl_binormal v11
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
#if SHADOW
dcl_texcoord7 o8
dcl_texcoord8 o9
dcl_texcoord9 o10
#endif
mov r0, v0
mov r0.w, c0.y
#define OPOS o0
#include "ModelSkin.inc"
mov o2.xyz, r4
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
mov r3, v3
add r3, r3, -c12
mad o5, r3, c43.y, c12
dp4 o1.x, v4, c88
dp4 o1.y, v4, c89
// The second set as it is, for the second texture.
mov o1.zw, v9.xyxy
#define FOG_OUT o2.w
#include "ModelFog.inc"
#if !FOG
mov o2.w, c0.y
#endif
#if SHADOW
PLACE(o8, c44, c45, c46, c47)
PLACE(o9, c48, c49, c50, c51)
PLACE(o10, c52, c53, c54, c55)
#endif
