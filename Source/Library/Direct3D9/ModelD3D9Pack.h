#pragma once
// The layout of the Direct3D 9 model shader packs, shared by the back end
// and the build's shader tool. The vertex pack is indexed like the vertex
// choice of a mesh: skin (weight 320, radix 3), tangents (160, radix 2), fog
// mode (40, radix 4), the light kinds' triple (2, radix 20) and specular
// (1, radix 2); the outline blocks start at (fog mode + 192) x 40. The
// pixel pack is indexed by the pixel choice: the light classes' triple
// (weight 2). Entries without code send the mesh through the
// fixed-function pipeline.

// The number of the non-increasing triple (a, b, c) of values below
// `values`, counted in lexicographic order: the light-combination numbers.
constexpr int MV1_D3D9_TripleNumber(int a, int b, int c, int values) {
  int n = 0;
  for (int x = 0; x < values; ++x)
    for (int y = 0; y <= x; ++y)
      for (int z = 0; z <= y; ++z) {
        if (x == a && y == b && z == c) return n;
        ++n;
      }
  return -1;
}

// Light kinds as the vertex triples count them: the device's light types.
enum MV1D3D9LightKind { MV1_D3D9_NoLight, MV1_D3D9_Point, MV1_D3D9_Spot, MV1_D3D9_Directional };

// The vertex index of a mesh of `skin` (0 rigid, 1 four bones, 2 eight
// bones) lit by lights of kinds k0 >= k1 >= k2, in fog mode `fog` (0-3),
// with the specular digit.
constexpr int MV1_D3D9_VertexIndex(int skin, int k0, int k1, int k2, int fog, int specular) {
  return skin * 320 + fog * 40 + 2 * MV1_D3D9_TripleNumber(k0, k1, k2, 4) + specular;
}
// The pixel index of those lights: directional lights are class 2, point
// and spot lights class 1.
constexpr int MV1_D3D9_LightClass(int kind) { return kind == MV1_D3D9_Directional ? 2 : kind != 0 ? 1 : 0; }
constexpr int MV1_D3D9_PixelIndex(int k0, int k1, int k2) {
  return 2 * MV1_D3D9_TripleNumber(MV1_D3D9_LightClass(k0), MV1_D3D9_LightClass(k1), MV1_D3D9_LightClass(k2), 3);
}
// The outline vertex index of `skin` in fog mode `fog`.
constexpr int MV1_D3D9_OutlineVertexIndex(int skin, int fog) { return (192 + fog) * 40 + skin * 320; }
constexpr int MV1_D3D9_PlainVertexPackCount = MV1_D3D9_OutlineVertexIndex(2, 3) + 1;
constexpr int MV1_D3D9_PlainPixelPackCount =
    MV1_D3D9_PixelIndex(MV1_D3D9_Directional, MV1_D3D9_Directional, MV1_D3D9_Directional) + 1;

// The toon kinds 1 and 2 on the ordinary pair, after the plain entries of
// both packs. The vertex choice is the plain one's; the per-pixel pixel
// choice names the toon kind (161280, kind 2 at 8064 more), the sphere
// (2688, radix 3: none, multiplied, added), the diffuse ramp multiplying
// (1344) and the specular ramp adding (672), the normal map (168) and shadow
// maps (80640). The vertex shaders light as the plain ones do, handing the
// light sums on, and read no tangents; the pixel shaders know no lights. So
// lit, a mesh under shadow maps, or of kind 1 with a normal map, takes the
// per-pixel pairs; unlit (the light triple 0) it draws as without shadow
// maps, and kind 2 draws without its normal map, as on Direct3D 11.
constexpr int MV1_D3D9_ToonKindOf(int perPixelPixel) {
  return perPixelPixel < 161280 ? 0 : perPixelPixel / 8064 % 2 + 1;
}
constexpr int MV1_D3D9_ToonVertexSlotOf(int vertex) {
  return vertex < 0 || vertex >= 1920 || (vertex >= 960 && vertex % 40 / 2 != 0)
             ? -1
             : MV1_D3D9_PlainVertexPackCount + vertex % 960 - vertex / 160 % 2 * 160;
}
// The pixel variant: kind 1 by its two ramps' blends, kind 2 by its sphere.
constexpr int MV1_D3D9_ToonPixelVariant(int kind, int rampMultiply, int rampAdd, int sphere) {
  return kind == 1 ? rampMultiply * 2 + rampAdd : 4 + sphere;
}
constexpr int MV1_D3D9_ToonPixelVariantOf(int perPixelPixel) {
  return MV1_D3D9_ToonPixelVariant(MV1_D3D9_ToonKindOf(perPixelPixel), perPixelPixel / 1344 % 2,
                                   perPixelPixel / 672 % 2, perPixelPixel / 2688 % 3);
}
constexpr int MV1_D3D9_ToonBumpOf(int perPixelPixel) {
  return MV1_D3D9_ToonKindOf(perPixelPixel) == 1 ? perPixelPixel / 168 % 2 : 0;
}
// Whether a per-pixel pixel choice is lit: its six-light number is not 0.
constexpr bool MV1_D3D9_PerPixelChoiceLit(int perPixelPixel) { return perPixelPixel / 2 % 84 != 0; }
constexpr int MV1_D3D9_ToonPixelSlotOf(int perPixelPixel) {
  return MV1_D3D9_ToonKindOf(perPixelPixel) == 0 ||
                 (MV1_D3D9_PerPixelChoiceLit(perPixelPixel) &&
                  (perPixelPixel / 80640 % 2 || MV1_D3D9_ToonBumpOf(perPixelPixel)))
             ? -1
             : MV1_D3D9_PlainPixelPackCount + MV1_D3D9_ToonPixelVariantOf(perPixelPixel);
}
constexpr int MV1_D3D9_ToonPixelVariants = MV1_D3D9_ToonPixelVariant(2, 0, 0, 2) + 1;
// How many lights the six-light number names.
constexpr int MV1_D3D9_SixLightLights(int number) {
  int n = 0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b <= a; ++b)
      for (int c = 0; c <= b; ++c)
        for (int d = 0; d <= c; ++d)
          for (int e = 0; e <= d; ++e)
            for (int f = 0; f <= e; ++f)
              if (n++ == number) return (a > 0) + (b > 0) + (c > 0) + (d > 0) + (e > 0) + (f > 0);
  return 0;
}
// Drawn into a shadow map (the selection's shadow-pass digit q of 4, or 5
// with shadow maps in use: vertex choices from 3840 up to the outlines'
// 7680, pixel choices from 76800 to 115200) every material leaves its
// depth, whatever its lights, fog and digits: one vertex shader per skin
// and one pixel shader, in slots after the toon sections. -1 for other
// choices.
constexpr int MV1_D3D9_ShadowDepthVertexSlot(int skin) { return MV1_D3D9_PlainVertexPackCount + 960 + skin; }
constexpr int MV1_D3D9_ShadowDepthPixelSlot = MV1_D3D9_PlainPixelPackCount + MV1_D3D9_ToonPixelVariants;
constexpr int MV1_D3D9_ShadowDepthVertexSlotOf(int choice) {
  return choice / 960 == 4 || choice / 960 == 5 ? MV1_D3D9_ShadowDepthVertexSlot(choice / 320 % 3) : -1;
}
constexpr int MV1_D3D9_ShadowDepthPixelSlotOf(int choice) {
  return choice / 19200 == 4 || choice / 19200 == 5 ? MV1_D3D9_ShadowDepthPixelSlot : -1;
}
constexpr int MV1_D3D9_ModelVertexPackCount = MV1_D3D9_ShadowDepthVertexSlot(3);
constexpr int MV1_D3D9_ModelPixelPackCount = MV1_D3D9_ShadowDepthPixelSlot + 1;

// The per-pixel packs, indexed by slots that the per-pixel choices of a
// mesh map to. The vertex choice holds the selection's fog index (fog mode
// + 24 x shadow maps), the specular digit (weight 1), the skin (weight 8,
// radix 3), the tangents (weight 20) and the material's digits, which the
// vertex shader does without. The fog index runs into the specular and
// skin digits, so the slot is read from the choice less the selection's
// fog index, and the fog mode and shadow maps are slot digits of their own.
// The pixel choice holds the specular digit and the six-light number
// (weight 2, radix 84; 0 the unlit form), tangents (168), the specular map
// (336), the toon digits (672 up), the second texture's blend plus 1
// (16128, radix 5), shadow maps (80640) and toon (161280); its fog comes
// from the vertex shader.
constexpr int MV1_D3D9_SixLightCount = 84;
constexpr int MV1_D3D9_PerPixelVertexSlot(int skin, int bump, int fog, int shadow) {
  return ((shadow * 4 + fog) * 3 + skin) * 2 + bump;
}
constexpr int MV1_D3D9_PerPixelVertexPackCount = MV1_D3D9_PerPixelVertexSlot(0, 0, 0, 2);
// The pixel slot of a plain material's six-light number with the second
// texture's blend plus 1 (0 none), a normal map and shadow maps. One
// shader serves with and without specular, and with and without a specular
// map (white on its sampler without one).
constexpr int MV1_D3D9_PerPixelPixelSlot(int sixLightNumber, int second, int bump, int shadow) {
  return ((shadow * 5 + second) * 2 + bump) * MV1_D3D9_SixLightCount + sixLightNumber;
}
constexpr int MV1_D3D9_PerPixelPlainPixelCount = MV1_D3D9_PerPixelPixelSlot(0, 0, 0, 2);
// The per-pixel toon pixel shaders follow, by shadow maps, normal map, the
// number of lights (1-6) and the specular digit: they light each light by
// the type that pixel registers 216 + i name (x 0 directional, y 0 spot,
// else -1). Kind 2's normal-map slots stay empty.
constexpr int MV1_D3D9_PerPixelToonLightTypeRegister = 216;
constexpr int MV1_D3D9_PerPixelToonPixelSlot(int lights, int specular, int variant, int bump, int shadow) {
  return MV1_D3D9_PerPixelPlainPixelCount +
         (((shadow * 2 + bump) * 6 + lights - 1) * 2 + specular) * MV1_D3D9_ToonPixelVariants + variant;
}
constexpr int MV1_D3D9_PerPixelPixelPackCount = MV1_D3D9_PerPixelToonPixelSlot(1, 0, 0, 0, 2);
// The slot of a choice, -1 for what the packs do not draw (the special
// material kinds, a fog index outside the selection's; the material digits
// from 40 up, toon's too, leave the vertex shader as it is).
constexpr int MV1_D3D9_PerPixelVertexSlotOf(int choice, int fogIndex) {
  const int rest = choice - fogIndex;
  return fogIndex < 0 || fogIndex % 24 > 3 || fogIndex / 24 > 1 || rest < 0 || rest >= 230400 || rest % 20 % 8 > 1
             ? -1
             : MV1_D3D9_PerPixelVertexSlot(rest % 20 / 8, rest / 20 % 2, fogIndex % 24, fogIndex / 24);
}
constexpr int MV1_D3D9_PerPixelPixelSlotOf(int choice) {
  const int lights = 2 * MV1_D3D9_SixLightCount, rest = choice % 80640;
  return choice < 0 || choice >= 161280 || rest / 672 % 24
             ? -1
             : MV1_D3D9_PerPixelPixelSlot(rest % lights / 2, rest / 16128, rest / lights % 2, choice / 80640);
}
constexpr int MV1_D3D9_PerPixelToonPixelSlotOf(int choice) {
  const int lights = MV1_D3D9_SixLightLights(choice / 2 % MV1_D3D9_SixLightCount);
  return MV1_D3D9_ToonKindOf(choice) == 0 || lights == 0
             ? -1
             : MV1_D3D9_PerPixelToonPixelSlot(lights, choice % 2, MV1_D3D9_ToonPixelVariantOf(choice),
                                              MV1_D3D9_ToonBumpOf(choice), choice / 80640 % 2);
}
// The packs as the build writes them into the library.
extern const char Graphics_D3D9_ModelPerPixelVertexPackText[];
extern const char Graphics_D3D9_ModelPerPixelPixelPackText[];
