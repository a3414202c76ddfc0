// The image filters' colour rules, one pixel shader per KIND. c0, c1, ...
// are the pass's constants; texture 0 is the pass source, texture 1 the
// gamma table (LEVEL) or the map (GRADIENT_MAP). PMA 1: premultiplied
// colour in and out, the rule run on straight colour in whole levels, as
// the software rule's divide table gives it (a clear pixel stays black),
// and a colour the rule writes whole premultiplied with its own alpha.
//   KIND 1 MONO          c0 luminance weights, c1 the tint added to the grey
//   KIND 2 INVERT
//   KIND 3 PREMULTIPLY   colour times alpha
//   KIND 4 INTERPOLATE   colour over alpha
//   KIND 5 TWO_COLOR     c0 (weights, threshold), c1 low, c2 high colour
//   KIND 6 REPLACEMENT   c0 the target colour, c1 the new one
//   KIND 7 BRIGHT_CLIP   c0 the threshold, c1 the weights, c2 the fill
//                        colour (FILL); GREATER clips above the threshold
//   KIND 8 GRADIENT_MAP  c0 the weights; REVERSE reads the map from the right
//   KIND 9 LEVEL         c0 (min, 1 / (max - min), after-min, after-max)
// Comparisons are cmp: the first source >= 0 picks the second, else the third.
#ifndef PMA
#define PMA 0
#endif
#ifndef FILL
#define FILL 0
#endif
#ifndef GREATER
#define GREATER 0
#endif
#ifndef REVERSE
#define REVERSE 0
#endif
ps_2_0
def c31, 0, 0.5, 1, 255
def c30, 0.000001, 0.001, 0.00392156863, -0.5
dcl t0.xy
dcl_2d s0
#if KIND == 8 || KIND == 9
dcl_2d s1
#endif
texld r0, t0, s0
// r1: the straight colour.
#if PMA
max r1.w, r0.a, c30.x
rcp r1.w, r1.w
mul r1.rgb, r0, r1.w
mad r1.rgb, r1, c31.w, c30.y
frc r2.rgb, r1
add r1.rgb, r1, -r2
min r1.rgb, r1, c31.w
mul r1.rgb, r1, c30.z
mov r1.a, r0.a
#else
mov r1, r0
#endif

#if KIND == 1
dp3 r2.x, r0, c0
add_sat r4.rgb, r2.x, c1
mov r4.a, r0.a
#elif KIND == 2
add r4.rgb, c31.z, -r1
mov r4.a, r1.a
#elif KIND == 3
mul r4.rgb, r0, r0.a
mov r4.a, r0.a
#elif KIND == 4
max r2.w, r0.a, c30.x
rcp r2.w, r2.w
mul_sat r4.rgb, r0, r2.w
mov r4.a, r0.a
#elif KIND == 5
// Darker than the threshold: low, else high.
dp3 r2.x, r1, c0
add r2.x, r2.x, -c0.w
mov r3, c1
mov r4, c2
#if PMA
mul r3.rgb, r3, r3.a
mul r4.rgb, r4, r4.a
#endif
cmp r4, r2.x, r4, r3
#elif KIND == 6
// Each channel's distance from the target in levels; any of 0.5 or more misses.
#if PMA
mul r2.rgb, r1, c31.w
cmp r2.rgb, -r0.a, c31.x, r2
mul r2.a, r0.a, c31.w
#else
mul r2, r0, c31.w
#endif
mul r3, c0, c31.w
add r2, r2, -r3
abs r2, r2
max r2.x, r2.x, r2.y
max r2.z, r2.z, r2.w
max r2.x, r2.x, r2.z
add r2.x, r2.x, c30.w
mov r3, c1
#if PMA
mul r3.rgb, r3, r3.a
#endif
cmp r4, r2.x, r0, r3
#elif KIND == 7
// r2 below 0: clipped.
dp3 r2.x, r1, c1
#if GREATER
add r2, c0, -r2.x
#else
add r2, r2.x, -c0
#endif
#if FILL
mov r3, c2
#if PMA
mul r3.rgb, r3, r3.a
#endif
cmp r4, r2.x, r0, r3
#else
// Not written: the target keeps its pixel.
texkill r2
mov r4, r0
#endif
#elif KIND == 8
dp3 r2.x, r1, c0
#if REVERSE
add r2.x, c31.z, -r2.x
#endif
mov r2.y, c31.x
texld r4, r2, s1
#elif KIND == 9
// Each channel scaled from [min, max] onto [0, 1], through the 256 x 1
// gamma table, onto the after range.
add r2.rgb, r1, -c0.x
mul_sat r2.rgb, r2, c0.y
mov r3.xy, c31.y
mov r3.x, r2.x
texld r5, r3, s1
mov r3.x, r2.y
texld r6, r3, s1
mov r3.x, r2.z
texld r7, r3, s1
mov r4.r, r5.r
mov r4.g, r6.r
mov r4.b, r7.r
add r8.x, c0.w, -c0.z
mad r4.rgb, r4, r8.x, c0.z
mov r4.a, r1.a
#endif

#if PMA && (KIND == 2 || KIND == 8 || KIND == 9)
mul r4.rgb, r4, r4.a
#endif
mov oC0, r4
