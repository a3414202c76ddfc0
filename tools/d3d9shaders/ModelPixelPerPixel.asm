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
// Registers (and ModelPerPixel.inc's): c1 the global ambient times the
// material's plus its emissive; c5.w the texture factor's alpha; c90.x 1
// with lighting on. In: the texture coordinates, the view-space position (w
// the fog factor) and normal, the diffuse and specular colours, the tangent
// and binormal, the position in each shadow map. A material without
// specular has its colours at 0 (at most 1e-5), so one shader serves with
// and without.
#ifndef SECOND
#define SECOND 0
#endif
ps_3_0
#include "ModelPerPixel.inc"
dcl_2d s0
#if SECOND
dcl_2d s7
#endif
dcl_2d s2
#if LIGHTS
#include "ModelPerPixelSurface.inc"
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
FOG_BLEND
mov oC0, r0
