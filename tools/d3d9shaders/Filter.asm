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
// The kinds on hue, saturation and lightness (the HSL model):
//   KIND 10 TO_HSB       the first of the two hue passes: the brightness
//                        applied, then (hue / 6, saturation, lightness, alpha)
//   KIND 11 TO_RGB       the second: the hue turned, the saturation scaled,
//                        back to colour
//   KIND 12 HUE_LOCK     one pass: the brightness, the hue replaced, the
//                        saturation scaled
//   KIND 13 BRIGHTNESS   the lightness moved from [minimum, maximum] onto
//                        [0, 1], hue and saturation kept
//   KIND 20 BLEND        the source combined with the blend graph (texture
//                        1 at its own coordinates) by BLEND_KIND, 0 and
//                        2-16, at the ratio c0: 0-13 the kind's value V
//                        weighed against the source by the blend alpha times
//                        the ratio, alpha from the source; 14-16 the
//                        alpha-channel kinds
//   KIND 22 YUV          YUV to RGB, full-range BT.601 with the luma not
//                        offset: the luma the first byte of the source pixel
//                        (c1 picks it), U and V from the chroma graph
//                        (CHROMA_GRAPH: texture 1 at the coordinates times
//                        c0.xy, U picked by c2, V in green) or the pixel's
//                        green and red; RIGHT_ALPHA: the alpha is the red of
//                        the pixel half the used width further right (c0.z,
//                        in the chroma graph c0.w), else 1
//   KIND 21 MIX          each output channel the channel its selector in c1
//                        (+ 0.5) names: 0-3 the source's R, G, B, A, 4-7 the
//                        blend graph's, 8 or more 0; channels copied as stored
//   KIND 23 LANCZOS      one axis of the Lanczos resampling of radius 3:
//                        the six texels around the sample point along the
//                        axis c0 (the other coordinate, picked by c2, passes
//                        through), their weights normalised; c1 the axis
//                        times the texel grid's extent, c3.x one over the
//                        texture's extent along the axis
// Hue passes: c0 = (hue in sixths, s', bright, 0); the saturation times
// 1 + s' up to full. Brightness: c0 = (minimum / 255, 255 / (maximum -
// minimum)). A colour of the HSL model: the hue colour (largest channel 1,
// smallest 0) moved towards grey by the unsaturation, then darkened
// towards black below lightness 0.5 or lightened towards white above it.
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
// The straight colour d of the premultiplied c in whole levels (tmp is spoilt).
#define STRAIGHT(d, c, tmp) max d.w, c.a, c30.x  rcp d.w, d.w  mul d.rgb, c, d.w  mad d.rgb, d, c31.w, c30.y  frc tmp.rgb, d  add d.rgb, d, -tmp  min d.rgb, d, c31.w  mul d.rgb, d, c30.z  mov d.a, c.a
// Output channel d of the mix: the source's or the blend graph's channel
// within half a step of the selector sel.
#define MIX(d, sel) add r2, sel, -c26  abs r2, r2  add_sat r2, c31.z, -r2  dp4 r3.x, r0, r2  add r2, sel, -c25  abs r2, r2  add_sat r2, c31.z, -r2  dp4 r3.y, r9, r2  add d, r3.x, r3.y
// Per channel: the reciprocal of s into d.
#define RECIPROCAL(d, s) rcp d.r, s.r  rcp d.g, s.g  rcp d.b, s.b
// Per channel: 2 t s below the half level of `chooser`, else
// min(2 ((1 - t) s + t) - 1, 1) (overlay, hard light).
#define OVERLAY(chooser) mul r3.rgb, r10, r1  add r3.rgb, r3, r3  add r4.rgb, c31.z, -r10  mad r4.rgb, r4, r1, r10  add r4.rgb, r4, r4  add r4.rgb, r4, -c31.z  min r4.rgb, r4, c31.z  add r5.rgb, chooser, -c31.y  cmp r2.rgb, r5, r4, r3
ps_2_0
def c31, 0, 0.5, 1, 255
def c30, 0.000001, 0.001, 0.00392156863, -0.5
def c29, 2, 4, 6, 0.166666667
def c28, 3, 1, 0, 0
def c27, 0.5, 0.998039216, 1.003921569, 1.9921875
def c26, 0.5, 1.5, 2.5, 3.5
def c25, 4.5, 5.5, 6.5, 7.5
def c24, 1.40198, -0.34399, -0.71399, 1.77197
def c23, 0.501960784, 0, 0, 0
dcl t0.xy
dcl_2d s0
#ifndef CHROMA_GRAPH
#define CHROMA_GRAPH 0
#endif
#ifndef RIGHT_ALPHA
#define RIGHT_ALPHA 0
#endif
#if KIND == 8 || KIND == 9 || KIND == 20 || KIND == 21 || (KIND == 22 && CHROMA_GRAPH)
dcl_2d s1
#endif
#if KIND == 20 || KIND == 21
dcl t1.xy
texld r9, t1, s1
#endif
#if KIND == 23
// The weight of distance d is s^2 (3 - 4 s^2) / d^2 of s = sin(pi d / 3):
// sinc(d) sinc(d / 3) less a common factor. Of the six distances from t to
// 3 - t, s takes three values, each angle folded into [0, pi / 2] for a
// series good to 4e-6; t keeps 1e-4 from the texels so that no weight is
// 0 / 0.
def c22, -1.04719755, 1.04719755, 1.04719755, -1.04719755
def c21, 1.04719755, 1.04719755, 0, 1.04719755
def c20, 0.00000275573192, -0.000198412698, 0.00833333333, -0.166666667
def c19, 1, 1, 1, -1
def c18, 2, 1, 0, 1
def c17, -1, -1, 0.0001, 0.9999
def c16, 2, 3, 2.0943951, -4
def c15, -1.5, -0.5, 0.5, 1.5
def c14, 2.5, 3.5, 0, 0
// r0.x the texel at or before the sample point, r1.x the distance t from it.
dp2add r0.x, t0, c1, c30.w
frc r1.x, r0.x
add r0.x, r0.x, -r1.x
max r1.x, r1.x, c17.z
min r1.x, r1.x, c17.w
// r2, r3.xy: the distances t + 2, t + 1, t, 1 - t, 2 - t, 3 - t; r4 the
// angles of the first four.
mad r2, r1.x, c19, c18
mad r3.xy, r1.x, c17, c16
mad r4, r1.x, c22, c21
mad r5.y, r1.x, c22.x, c16.z
min r4.y, r4.y, r5.y
mul r5, r4, r4
mad r6, r5, c20.x, c20.y
mad r6, r6, r5, c20.z
mad r6, r6, r5, c20.w
mad r6, r6, r5, c31.z
mul r4, r4, r6
mul r4, r4, r4
mad r6, r4, c16.w, c16.y
mul r4, r4, r6
mul r2, r2, r2
mul r3.xy, r3, r3
rcp r7.x, r2.x
rcp r7.y, r2.y
rcp r7.z, r2.z
rcp r7.w, r2.w
rcp r8.x, r3.x
rcp r8.y, r3.y
// r2, r3.xy: the weights; the last two share the angles of t + 1 and t.
mul r2, r4, r7
mul r3.x, r4.y, r8.x
mul r3.y, r4.z, r8.y
dp4 r9.x, r2, c31.z
dp2add r9.x, r3, c31.z, r9.x
rcp r9.x, r9.x
// r4, r5.xy: the texel centres along the axis; r6 the other coordinate.
#define LANCZOS_TAP(u) mad r7.xy, c0, u, r6  texld r11, r7, s0
add r4, r0.x, c15
mul r4, r4, c3.x
add r5.xy, r0.x, c14
mul r5.xy, r5, c3.x
mul r6.xy, t0, c2
LANCZOS_TAP(r4.x)
mul r10, r11, r2.x
LANCZOS_TAP(r4.y)
mad r10, r11, r2.y, r10
LANCZOS_TAP(r4.z)
mad r10, r11, r2.z, r10
LANCZOS_TAP(r4.w)
mad r10, r11, r2.w, r10
LANCZOS_TAP(r5.x)
mad r10, r11, r3.x, r10
LANCZOS_TAP(r5.y)
mad r10, r11, r3.y, r10
mul r4, r10, r9.x
#else
texld r0, t0, s0
#if KIND == 11
// r1.x the hue, r3 = (unused, saturation, lightness, alpha).
mov r3, r0
mad r1.x, r0.r, c29.z, c0.x
add r2.x, r1.x, c29.z
cmp r1.x, r1.x, r1.x, r2.x
add r2.x, r1.x, -c29.z
cmp r1.x, r2.x, r2.x, r1.x
// r1: the straight colour.
#elif PMA
STRAIGHT(r1, r0, r2)
#if KIND == 20
STRAIGHT(r10, r9, r2)
#endif
#else
mov r1, r0
#if KIND == 20
mov r10, r9
#endif
#endif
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
#elif KIND >= 10 && KIND <= 13
#if KIND != 11
#if KIND != 13
// The brightness first: towards white when above 0, else towards black.
add r2.rgb, c31.z, -r1
mad r3.rgb, r2, c0.z, r1
add r4.x, c31.z, c0.z
mul r4.rgb, r1, r4.x
cmp r1.rgb, -c0.z, r4, r3
#endif
// r2 = (largest, smallest, difference, sum); r3 = (unused, saturation,
// lightness, alpha).
max r2.x, r1.r, r1.g
max r2.x, r2.x, r1.b
min r2.y, r1.r, r1.g
min r2.y, r2.y, r1.b
add r2.z, r2.x, -r2.y
add r2.w, r2.x, r2.y
mul r3.z, r2.w, c31.y
add r4.x, c29.x, -r2.w
add r4.y, r3.z, -c31.y
cmp r4.x, r4.y, r4.x, r2.w
max r4.x, r4.x, c30.x
rcp r4.x, r4.x
mul r3.y, r2.z, r4.x
mov r3.a, r1.a
#endif
#if KIND == 10
// The hue in sixths from the channel that is largest: red, green, blue.
max r4.y, r2.z, c30.x
rcp r4.y, r4.y
add r5.rgb, r2.x, -r1
mul r5.rgb, r5, r4.y
add r6.x, r5.b, -r5.g
add r6.y, r5.r, -r5.b
add r6.y, r6.y, c29.x
add r6.z, r5.g, -r5.r
add r6.z, r6.z, c29.y
cmp r7.x, -r5.g, r6.y, r6.z
cmp r7.x, -r5.r, r6.x, r7.x
add r7.y, r7.x, c29.z
cmp r7.x, r7.x, r7.x, r7.y
mul r3.x, r7.x, c29.w
mov r4, r3
#else
#if KIND == 13
// The channels between the smallest and the largest, the lightness moved.
max r6.w, r2.z, c30.x
rcp r6.w, r6.w
add r4.rgb, r1, -r2.y
mul r4.rgb, r4, r6.w
add r6.x, r3.z, -c0.x
mul_sat r6.x, r6.x, c0.y
mov r3.z, r6.x
#else
#if KIND == 12
mov r1.x, c0.x
#endif
// The hue colour, the saturation scaled.
add r5.x, r1.x, -c28.x
abs r5.x, r5.x
add_sat r4.r, r5.x, -c28.y
add r5.y, r1.x, -c29.x
abs r5.y, r5.y
add_sat r4.g, c29.x, -r5.y
add r5.z, r1.x, -c29.y
abs r5.z, r5.z
add_sat r4.b, c29.x, -r5.z
add r6.y, c0.y, c31.z
mul r6.y, r6.y, r3.y
min r3.y, r6.y, c31.z
#endif
// Towards grey by the unsaturation, then to the lightness.
lrp r5.rgb, r3.y, r4, c31.y
add r6.x, r3.z, r3.z
mul r7.rgb, r5, r6.x
add r6.y, r6.x, -c31.z
add r8.rgb, c31.z, -r5
mad r8.rgb, r8, r6.y, r5
add r6.z, r3.z, -c31.y
cmp r4.rgb, r6.z, r8, r7
mov_sat r4.rgb, r4
mov r4.a, r3.a
#endif
#elif KIND == 20
// s = r1, t = r10 (straight); V into r2.
#if BLEND_KIND == 0
mov r2.rgb, r10
#elif BLEND_KIND == 2
mul r2.rgb, r10, r1
#elif BLEND_KIND == 3
add r2.rgb, r1, -r10
max r2.rgb, r2, c31.x
#elif BLEND_KIND == 4
add_sat r2.rgb, r1, r10
#elif BLEND_KIND == 5
add r3.rgb, c31.z, -r10
add r4.rgb, c31.z, -r1
mul r3.rgb, r3, r4
add r2.rgb, c31.z, -r3
#elif BLEND_KIND == 6
OVERLAY(r1)
#elif BLEND_KIND == 7
// A full-level t gives 1.
add r3.rgb, c31.z, -r10
max r3.rgb, r3, c30.x
RECIPROCAL(r4, r3)
mul r4.rgb, r1, r4
min r4.rgb, r4, c31.z
add r5.rgb, r10, -c27.y
cmp r2.rgb, r5, c31.z, r4
#elif BLEND_KIND == 8
add r3.rgb, r10, c30.z
RECIPROCAL(r4, r3)
add r5.rgb, c31.z, -r1
mul r5.rgb, r5, c27.z
mul r5.rgb, r5, r4
add r2.rgb, c31.z, -r5
max r2.rgb, r2, c31.x
#elif BLEND_KIND == 9
min r2.rgb, r1, r10
#elif BLEND_KIND == 10
max r2.rgb, r1, r10
#elif BLEND_KIND == 11
// s to the power 2 (1 - t) below the half level of t, else 0.5 / t.
add r3.rgb, c31.z, -r10
add r3.rgb, r3, r3
max r4.rgb, r10, c30.x
RECIPROCAL(r5, r4)
mul r5.rgb, r5, c31.y
add r6.rgb, r10, -c31.y
cmp r6.rgb, r6, r5, r3
pow r2.r, r1.r, r6.r
pow r2.g, r1.g, r6.g
pow r2.b, r1.b, r6.b
mov_sat r2.rgb, r2
#elif BLEND_KIND == 12
OVERLAY(r10)
#elif BLEND_KIND == 13
mul r3.rgb, r10, r1
mul r3.rgb, r3, c27.w
add r4.rgb, r1, r10
add_sat r2.rgb, r4, -r3
#endif
// k = the blend alpha times the ratio.
mul r3.x, r10.a, c0.x
#if BLEND_KIND <= 13
lrp r4.rgb, r3.x, r2, r1
mov r4.a, r1.a
#elif BLEND_KIND == 16
mul r3.y, r10.a, r1.a
add r3.y, r3.y, -r1.a
mad r4.a, r3.y, c0.x, r1.a
mov r4.rgb, r1
#else
// Alpha a = s.a (1 - k) + k; the colours weighed by their alphas over a.
add r3.y, c31.z, -r3.x
mul r3.z, r1.a, r3.y
add r4.a, r3.z, r3.x
#if BLEND_KIND == 14
mul r5.rgb, r1, r3.z
#else
mul r5.rgb, r1, r1.a
#endif
mad r5.rgb, r10, r3.x, r5
max r3.w, r4.a, c30.x
rcp r3.w, r3.w
mul_sat r4.rgb, r5, r3.w
#endif
#endif

#if KIND == 22
// r1.x the luma, r4.xy U and V less the zero level; the colour into r5.
dp4 r1.x, r0, c1
#if CHROMA_GRAPH
mul r2.xy, t0, c0
texld r3, r2, s1
dp4 r4.x, r3, c2
mov r4.y, r3.g
#else
mov r4.x, r0.g
mov r4.y, r0.r
#endif
add r4.xy, r4, -c23.x
mad_sat r5.r, r4.y, c24.x, r1.x
mad r5.g, r4.x, c24.y, r1.x
mad_sat r5.g, r4.y, c24.z, r5.g
mad_sat r5.b, r4.x, c24.w, r1.x
#if RIGHT_ALPHA
mov r7.y, c31.x
mov r7.x, c0.z
add r6.xy, t0, r7
texld r8, r6, s0
dp4 r9.x, r8, c1
#if CHROMA_GRAPH
mov r7.x, c0.w
mad r6.xy, t0, c0, r7
texld r10, r6, s1
add r9.y, r10.g, -c23.x
#else
add r9.y, r8.r, -c23.x
#endif
mad_sat r5.a, r9.y, c24.x, r9.x
#else
mov r5.a, c31.z
#endif
mov r4, r5
#endif

#if KIND == 21
MIX(r4.r, c1.x)
MIX(r4.g, c1.y)
MIX(r4.b, c1.z)
MIX(r4.a, c1.w)
#endif

#if PMA && (KIND == 2 || KIND == 8 || KIND == 9 || (KIND >= 11 && KIND <= 20))
mul r4.rgb, r4, r4.a
#endif
mov oC0, r4
