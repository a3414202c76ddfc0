// The blend form: the source (t0 at uv0) combined with the blend graph (t1
// at uv1, where the blit places it). Compiled after Filter.hlsl.

// Byte thresholds (a level below 128) and the software rule's scales.
#define BELOW_HALF(level) (float3)((level) < 127.5 / 255.0)

// f[0] = the blend ratio r four times. BLEND_KIND 0 and 2-13: the kind's
// value V weighed against the source by the blend alpha times r, alpha
// from the source; 14-16 the alpha-channel kinds. PMA: both colours made
// straight first, the result premultiplied with its alpha.
float4 FilterBlend(PassIn input) : SV_Target0 {
  const float4 s = STRAIGHT(source.Sample(sourceSampler, input.uv0));
  const float4 t = STRAIGHT(second.Sample(secondSampler, input.uv1));
  const float r = f[0].x;
#if BLEND_KIND <= 13
#if BLEND_KIND == 0
  const float3 v = t.rgb;
#elif BLEND_KIND == 2
  const float3 v = t.rgb * s.rgb;
#elif BLEND_KIND == 3
  const float3 v = max(s.rgb - t.rgb, 0.0);
#elif BLEND_KIND == 4
  const float3 v = min(s.rgb + t.rgb, 1.0);
#elif BLEND_KIND == 5
  const float3 v = 1.0 - (1.0 - t.rgb) * (1.0 - s.rgb);
#elif BLEND_KIND == 6
  const float3 v = lerp(min(2.0 * ((1.0 - t.rgb) * s.rgb + t.rgb) - 1.0, 1.0), 2.0 * t.rgb * s.rgb, BELOW_HALF(s.rgb));
#elif BLEND_KIND == 7
  const float3 v = lerp(min(s.rgb / max(1.0 - t.rgb, 1.0e-6), 1.0), 1.0, (float3)(t.rgb > 254.5 / 255.0));
#elif BLEND_KIND == 8
  const float3 v = max(1.0 - (1.0 - s.rgb) * (256.0 / 255.0) / (t.rgb + 1.0 / 255.0), 0.0);
#elif BLEND_KIND == 9
  const float3 v = min(s.rgb, t.rgb);
#elif BLEND_KIND == 10
  const float3 v = max(s.rgb, t.rgb);
#elif BLEND_KIND == 11
  const float3 v = saturate(pow(s.rgb, lerp(0.5 / max(t.rgb, 1.0e-6), 2.0 * (1.0 - t.rgb), BELOW_HALF(t.rgb))));
#elif BLEND_KIND == 12
  const float3 v = lerp(min(2.0 * ((1.0 - t.rgb) * s.rgb + t.rgb) - 1.0, 1.0), 2.0 * t.rgb * s.rgb, BELOW_HALF(t.rgb));
#else
  const float3 v = saturate(s.rgb + t.rgb - (255.0 / 128.0) * t.rgb * s.rgb);
#endif
  const float4 o = float4(s.rgb + (v - s.rgb) * (t.a * r), s.a);
#elif BLEND_KIND == 14
  const float k = t.a * r;
  const float a = s.a * (1.0 - k) + k;
  const float4 o = float4((s.rgb * s.a * (1.0 - k) + t.rgb * k) / max(a, 1.0e-6), a);
#elif BLEND_KIND == 15
  const float k = t.a * r;
  const float a = s.a * (1.0 - k) + k;
  const float4 o = float4(min((t.rgb * k + s.rgb * s.a) / max(a, 1.0e-6), 1.0), a);
#else
  const float4 o = float4(s.rgb, s.a + (t.a * s.a - s.a) * r);
#endif
  return PREMULTIPLIED(o);
}

// RGBA mixes: each output channel copies the channel its selector names,
// 0-3 the source's R, G, B, A and 4-7 the blend graph's. As in the software
// rule, the PMA variants copy the channels just the same.

// f[0] = the selectors + 0.5; a selector of 8 or more gives 0.
#define MIX_CHANNEL(selector) (dot(s, saturate(1.0 - abs((selector) - float4(0.5, 1.5, 2.5, 3.5)))) + dot(t, saturate(1.0 - abs((selector) - float4(4.5, 5.5, 6.5, 7.5)))))
float4 FilterRGBAMixBase(PassIn input) : SV_Target0 {
  const float4 s = source.Sample(sourceSampler, input.uv0);
  const float4 t = second.Sample(secondSampler, input.uv1);
  return float4(MIX_CHANNEL(f[0].x), MIX_CHANNEL(f[0].y), MIX_CHANNEL(f[0].z), MIX_CHANNEL(f[0].w));
}

// Every function is compiled with each entry, so the swizzles of the other
// entries need a value.
#ifndef MIX_SWIZZLE
#define MIX_SWIZZLE rgba
#endif
#ifndef MIX_SOURCE
#define MIX_SOURCE rgb
#endif
#ifndef MIX_BLEND
#define MIX_BLEND a
#endif

// Every channel from the source: MIX_SWIZZLE names them ("bgra").
float4 FilterRGBAMixSource(PassIn input) : SV_Target0 {
  return source.Sample(sourceSampler, input.uv0).MIX_SWIZZLE;
}

// Colour from the source (MIX_SOURCE, "rrr" or "rgb"), alpha from the
// blend graph's channel MIX_BLEND.
float4 FilterRGBAMixSourceBlend(PassIn input) : SV_Target0 {
  return float4(source.Sample(sourceSampler, input.uv0).MIX_SOURCE, second.Sample(secondSampler, input.uv1).MIX_BLEND);
}
