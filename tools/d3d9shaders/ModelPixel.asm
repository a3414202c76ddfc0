// The model pixel shader: the diffuse texture (the white one without) times
// the vertex colour plus the specular colour (at most white, before the
// fog), its alpha times the texture
// factor's (c5, blue first; its colour is always white).
ps_2_0
dcl v0
dcl v1.rgb
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r0, r0, v0
add_sat r0.rgb, r0, v1
mul r0.a, r0.a, c5.w
mov oC0, r0
