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

// Drawn into a shadow map (the selection's shadow-pass digit q of 4, or 5
// with shadow maps in use: vertex choices from 3840 up to the outlines'
// 7680, pixel choices from 76800 to 115200) every material leaves its
// depth, whatever its lights, fog and digits: one vertex shader per skin
// and one pixel shader, in slots after the others. -1 for other choices.
constexpr int MV1_D3D9_ShadowDepthVertexSlot(int skin) { return MV1_D3D9_OutlineVertexIndex(2, 3) + 1 + skin; }
constexpr int MV1_D3D9_ShadowDepthPixelSlot =
    MV1_D3D9_PixelIndex(MV1_D3D9_Directional, MV1_D3D9_Directional, MV1_D3D9_Directional) + 1;
constexpr int MV1_D3D9_ShadowDepthVertexSlotOf(int choice) {
  return choice / 960 == 4 || choice / 960 == 5 ? MV1_D3D9_ShadowDepthVertexSlot(choice / 320 % 3) : -1;
}
constexpr int MV1_D3D9_ShadowDepthPixelSlotOf(int choice) {
  return choice / 19200 == 4 || choice / 19200 == 5 ? MV1_D3D9_ShadowDepthPixelSlot : -1;
}
constexpr int MV1_D3D9_ModelVertexPackCount = MV1_D3D9_ShadowDepthVertexSlot(3);
constexpr int MV1_D3D9_ModelPixelPackCount = MV1_D3D9_ShadowDepthPixelSlot + 1;

// The per-pixel packs, indexed by slots that the per-pixel choices of a
// mesh map to. The vertex choice holds the specular digit (weight 1), the
// skin (weight 8, radix 3), the tangents (weight 20) and the material's
// digits, which the vertex shader does without; with fog or shadow maps the
// low digits run into one another, so the per-pixel pairs draw neither. The
// pixel choice holds the specular digit and the six-light number (weight 2,
// radix 84), tangents (168), the specular map (336), the toon digits (672
// up), the second texture's blend plus 1 (16128, radix 5), shadow maps
// (80640) and toon (161280).
constexpr int MV1_D3D9_SixLightCount = 84;
constexpr int MV1_D3D9_PerPixelVertexIndex(int skin, int specular) { return skin * 8 + specular; }
constexpr int MV1_D3D9_PerPixelPixelIndex(int sixLightNumber, int specular) { return 2 * sixLightNumber + specular; }
// The vertex slot of a choice's specular, skin and tangent digits.
constexpr int MV1_D3D9_PerPixelVertexSlot(int skin, int specular, int bump) {
  return MV1_D3D9_PerPixelVertexIndex(skin, specular) + 20 * bump;
}
constexpr int MV1_D3D9_PerPixelVertexPackCount = MV1_D3D9_PerPixelVertexSlot(0, 0, 2);
// The pixel slot of a plain material's choice (`index`, its lights and
// specular digits) with the second texture's blend plus 1 (0 none), a
// specular map and a normal map.
constexpr int MV1_D3D9_PerPixelPixelSlot(int index, int second, int specularMap, int bump) {
  return ((second * 2 + specularMap) * 2 + bump) * 2 * MV1_D3D9_SixLightCount + index;
}
constexpr int MV1_D3D9_PerPixelPixelPackCount = MV1_D3D9_PerPixelPixelSlot(0, 5, 0, 0);
// The slot of a choice, -1 for what the packs do not draw (toon, shadow
// maps, the other material kinds).
constexpr int MV1_D3D9_PerPixelVertexSlotOf(int choice) {
  return choice < 0 || choice % 20 % 8 > 1 || choice >= 230400 ? -1 : choice % 40;
}
constexpr int MV1_D3D9_PerPixelPixelSlotOf(int choice) {
  const int lights = 2 * MV1_D3D9_SixLightCount;
  return choice < 0 || choice >= 80640 || choice / 672 % 24
             ? -1
             : MV1_D3D9_PerPixelPixelSlot(choice % lights, choice / 16128, choice / 336 % 2, choice / lights % 2);
}
// The packs as the build writes them into the library.
extern const char Graphics_D3D9_ModelPerPixelVertexPackText[];
extern const char Graphics_D3D9_ModelPerPixelPixelPackText[];
