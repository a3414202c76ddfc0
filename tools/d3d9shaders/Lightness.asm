// The image filters that work on hue, saturation and lightness (the HSL
// model), one pixel shader per MODE:
//   MODE 0 TO_HSB      the first of the two hue passes: the brightness
//                      applied, then (hue / 6, saturation, lightness, alpha)
//   MODE 1 TO_RGB      the second: the hue turned, the saturation scaled,
//                      back to colour
//   MODE 2 HUE_LOCK    one pass: the brightness, the hue replaced, the
//                      saturation scaled
//   MODE 3 BRIGHTNESS  the lightness moved from [minimum, maximum] onto
//                      [0, 1], hue and saturation kept
// Hue passes: c0 = (hue in sixths, s', bright, 0); the saturation times
// 1 + s' up to full. Brightness: c0 = (minimum / 255, 255 / (maximum -
// minimum)). PMA 1: premultiplied colour in and out, the rule run on
// straight colour in whole levels. A colour of the HSL model: the hue
// colour (largest channel 1, smallest 0) moved towards grey by the
// unsaturation, then darkened towards black below lightness 0.5 or
// lightened towards white above it. cmp: the first source >= 0 picks the
// second, else the third.
#ifndef PMA
#define PMA 0
#endif
ps_2_0
def c31, 0, 0.5, 1, 255
def c30, 0.000001, 0.001, 0.00392156863, 0
def c29, 2, 4, 6, 0.166666667
def c28, 3, 1, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0

#if MODE == 1
// r1.x the hue, r3 = (unused, saturation, lightness, alpha).
mov r3, r0
mad r1.x, r0.r, c29.z, c0.x
add r2.x, r1.x, c29.z
cmp r1.x, r1.x, r1.x, r2.x
add r2.x, r1.x, -c29.z
cmp r1.x, r2.x, r2.x, r1.x
#else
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
#if MODE != 3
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

#if MODE == 0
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
mov oC0, r3
#else
#if MODE == 3
// The channels between the smallest and the largest, the lightness moved.
max r6.w, r2.z, c30.x
rcp r6.w, r6.w
add r4.rgb, r1, -r2.y
mul r4.rgb, r4, r6.w
add r6.x, r3.z, -c0.x
mul_sat r6.x, r6.x, c0.y
mov r3.z, r6.x
#else
#if MODE == 2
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
#if PMA
mul r4.rgb, r4, r4.a
#endif
mov oC0, r4
#endif
