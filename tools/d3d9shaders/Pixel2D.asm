// The 2D pixel shaders that stand in for the texture stages of the blend
// set-up, one per stage group:
//   TEXTURED 0/1      vertex colour alone, or texture 0 times vertex colour
//   GROUP 0-6         plain, multiply with alpha, inverted source, colour x4,
//                     premultiplied, premultiplied inverted, premultiplied x4
//   IGCOLOR, IGALPHA  the texture's colour / alpha read as white / opaque
// Registers: c0 = (0, 0.5, 1, 2); c5 = texture factor as (b, g, r, a);
// c22 = add colour as (0, r, g, b).
#ifndef TEXTURED
#define TEXTURED 0
#endif
#ifndef GROUP
#define GROUP 0
#endif
#ifndef IGCOLOR
#define IGCOLOR 0
#endif
#ifndef IGALPHA
#define IGALPHA 0
#endif
ps_2_0
dcl v0
#if TEXTURED
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
#if IGCOLOR
mov r0.rgb, c0.z
#endif
#if IGALPHA
mov r0.a, c0.z
#endif
#if GROUP == 2 || GROUP == 5
add r0.rgb, c0.z, -r0
#endif
mul r1, r0, v0
#elif GROUP == 2 || GROUP == 5
add r1.rgb, c0.z, -v0
mov r1.a, v0.a
#else
mov r1, v0
#endif
// The add colour, before the group's own step.
mov r2.x, c22.y
mov r2.y, c22.z
mov r2.z, c22.w
add_sat r1.rgb, r1, r2
#if GROUP == 1
// Transparent parts fade to the texture factor: they multiply by white.
mov r2.x, c5.z
mov r2.y, c5.y
mov r2.z, c5.x
lrp r3.rgb, r1.a, r1, r2
mov r1.rgb, r3
#elif GROUP == 3 || GROUP == 6
add r1.rgb, r1, r1
add_sat r1.rgb, r1, r1
#endif
#if GROUP >= 4
// Premultiplied images: only the vertex alpha is left to multiply in.
mul r1.rgb, r1, v0.a
#endif
mov oC0, r1
