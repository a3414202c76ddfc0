#pragma once
// The layout of the Direct3D 9 model shader packs, shared by the back end
// and the build's shader tool. The vertex pack is indexed like the vertex
// choice of a mesh: a block of 960 per fog-and-lights number, in it skin
// (weight 320, radix 3), tangents (160, radix 2) and the lights and
// specular digits; the outline blocks start at (fog mode + 192) x 40. The
// pixel pack is indexed by the pixel choice. Entries without code send the
// mesh through the fixed-function pipeline.

// The vertex index of a mesh of `skin` (0 rigid, 1 four bones, 2 eight
// bones) and the specular digit, unlit and without fog.
constexpr int MV1_D3D9_UnlitVertexIndex(int skin, int specular) { return skin * 320 + specular; }
// The outline vertex index of `skin`, without fog.
constexpr int MV1_D3D9_OutlineVertexIndex(int skin) { return 192 * 40 + skin * 320; }
constexpr int MV1_D3D9_ModelVertexPackCount = MV1_D3D9_OutlineVertexIndex(2) + 1;
// The unlit pixel shader.
constexpr int MV1_D3D9_UnlitPixelIndex = 0;
constexpr int MV1_D3D9_ModelPixelPackCount = 1;
