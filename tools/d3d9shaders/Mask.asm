// The mask shaders: texture 0 is the image, texture 1 the mask.
//   SCREEN 1          the mask screen: any non-zero red keeps the target,
//                     the image goes through with alpha 1 - mask
//   CHANNEL 0-3       otherwise the mask's red, green, blue or alpha channel
//                     scales the image's alpha by 1 - mask (REVERSE: by mask)
// c0 = (0, 0.5, 1, 2).
#ifndef SCREEN
#define SCREEN 0
#endif
#ifndef CHANNEL
#define CHANNEL 3
#endif
#ifndef REVERSE
#define REVERSE 0
#endif
#if CHANNEL == 0
#define MASK r1.x
#elif CHANNEL == 1
#define MASK r1.y
#elif CHANNEL == 2
#define MASK r1.z
#else
#define MASK r1.w
#endif
ps_2_0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
#if SCREEN
// -red >= 0 only for a red of 0.
cmp r2.x, -r1.x, c0.x, c0.z
add r0.a, c0.z, -r2.x
#elif REVERSE
mul r0.a, r0.a, MASK
#else
add r2.x, c0.z, -MASK
mul r0.a, r0.a, r2.x
#endif
mov oC0, r0
