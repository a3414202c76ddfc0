/*
 * Decides how a draw's textures, vertex colour and target are combined, and sends the device what
 * differs from the state cache. The wanted state comes either from a ready description or from the
 * draw settings; in the second case a table row per blend mode gives the factors and a stage
 * group, and the group picks a library pixel shader or a list of texture stages built at compile
 * time. In the wanted state -1 means "leave the device value". Deriving from the settings also
 * chooses the batch's vertex kind, so it has to come before vertices are reserved, and it clears
 * the change marks that the setters leave.
 */
#include "Direct3D9/GraphicsD3D9Blend.h"

#include <algorithm>

#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"
#include "Model/Model.h"

namespace {

// ---- The blend-mode table ----

constexpr int32_t kZero = D3DBLEND_ZERO, kOne = D3DBLEND_ONE, kSrcColor = D3DBLEND_SRCCOLOR,
                  kInvSrcColor = D3DBLEND_INVSRCCOLOR, kSrcAlpha = D3DBLEND_SRCALPHA,
                  kInvSrcAlpha = D3DBLEND_INVSRCALPHA, kDestAlpha = D3DBLEND_DESTALPHA,
                  kInvDestAlpha = D3DBLEND_INVDESTALPHA, kDestColor = D3DBLEND_DESTCOLOR,
                  kInvDestColor = D3DBLEND_INVDESTCOLOR, kSrcAlphaSat = D3DBLEND_SRCALPHASAT;
constexpr int32_t kAdd = D3DBLENDOP_ADD, kRevSub = D3DBLENDOP_REVSUBTRACT;

// Colour factors and operation, alpha ones, then group, blend, separate alpha, unread, test at 0.
constexpr D3D9BlendModeRow Row(int32_t src, int32_t dest, int32_t op, int32_t srcA, int32_t destA, int32_t opA,
                               int32_t group, int32_t blend, int32_t separate, int32_t unread, int32_t testAtZero) {
  return {src, dest, op, srcA, destA, opA, group, blend, separate, unread, testAtZero};
}
// The same factors for colour and alpha.
constexpr D3D9BlendModeRow Same(int32_t src, int32_t dest, int32_t op, int32_t group, int32_t blend, int32_t unread,
                                int32_t testAtZero) {
  return Row(src, dest, op, src, dest, op, group, blend, 0, unread, testAtZero);
}
// Blending is off, and the -1 factors leave whatever the device holds, since they have no effect
// then.
constexpr D3D9BlendModeRow kUnblended = Same(-1, -1, kAdd, 0, 0, 0, 1);

// The library's custom factors 0-10 and operations 0-4.
constexpr int32_t kFactorMap[11] = {kZero,      kOne,          kSrcColor,  kInvSrcColor,  kSrcAlpha,   kInvSrcAlpha,
                                    kDestColor, kInvDestColor, kDestAlpha, kInvDestAlpha, kSrcAlphaSat};
constexpr int32_t kOperationMap[5] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN,
                                      D3DBLENDOP_MAX};

// ---- The texture-stage table, built from its rules ----

constexpr int16_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, Cu = D3DTA_CURRENT, F = D3DTA_TFACTOR, S = D3DTA_SPECULAR;
// The stage reads one minus the argument, which gives the inverted-colour groups.
constexpr int16_t Inv(int16_t a) { return static_cast<int16_t>(a | D3DTA_COMPLEMENT); }
// Puts the argument's alpha into all its colour channels, so a colour can be scaled by an alpha.
constexpr int16_t Rep(int16_t a) { return static_cast<int16_t>(a | D3DTA_ALPHAREPLICATE); }

// An argument of -1 is one the operation does not read; it is never sent.
struct Op {
  int16_t op, arg1, arg2;
};
constexpr Op Sel1(int16_t a) { return {D3DTOP_SELECTARG1, a, -1}; }
constexpr Op Sel2(int16_t b) { return {D3DTOP_SELECTARG2, -1, b}; }
constexpr Op Mod(int16_t a, int16_t b) { return {D3DTOP_MODULATE, a, b}; }
// The product is multiplied by four and clamped, so a vertex colour of about 64 leaves a texture
// unchanged and higher values brighten it.
constexpr Op Mod4x(int16_t a, int16_t b) { return {D3DTOP_MODULATE4X, a, b}; }
constexpr Op AddOp(int16_t a, int16_t b) { return {D3DTOP_ADD, a, b}; }
constexpr Op Sub(int16_t a, int16_t b) { return {D3DTOP_SUBTRACT, a, b}; }
// Arg1 times the current alpha plus arg2 times the rest; the two below do the same with the
// factor's and the vertex's alpha.
constexpr Op BlendCurrentAlpha(int16_t a, int16_t b) { return {D3DTOP_BLENDCURRENTALPHA, a, b}; }
constexpr Op BlendFactorAlpha(int16_t a, int16_t b) { return {D3DTOP_BLENDFACTORALPHA, a, b}; }
constexpr Op BlendDiffuseAlpha(int16_t a, int16_t b) { return {D3DTOP_BLENDDIFFUSEALPHA, a, b}; }

// Reorders the values into the entry's layout, alpha before colour. The 0 in second place sends
// the result to the current register, not the temporary one.
constexpr D3D9TextureStageEntry Stage(int texCoord, Op color, Op alpha) {
  return {texCoord, 0, alpha.arg1, alpha.arg2, alpha.op, color.arg1, color.arg2, color.op};
}
constexpr D3D9TextureStageEntry Both(int texCoord, Op op) { return Stage(texCoord, op, op); }
// A disabled colour operation ends the stage chain, so whatever later stages hold is ignored.
constexpr D3D9TextureStageEntry kDisabled = {-1, -1, -1, -1, D3DTOP_DISABLE, -1, -1, D3DTOP_DISABLE};
// The extra alpha stage of the premultiplied groups.
constexpr D3D9TextureStageEntry kExtraAlpha = Stage(0, Mod(Cu, Rep(D)), Sel1(Cu));

struct RecordBuilder {
  D3D9TextureStageRecord record{};
  constexpr void Add(const D3D9TextureStageEntry& entry) { record.stages[record.count++] = entry; }
  constexpr D3D9TextureStageRecord Close() {
    // The closing entry is written behind the list but not counted, so an array needs room for
    // count + 1 entries.
    record.stages[record.count] = kDisabled;
    return record;
  }
};

// kind: 0 none, 1 cross-fade, 2 wipe, 3 masked; h: texture alpha mode.
constexpr D3D9TextureStageRecord BuildRecord(int g, int kind, bool dc, bool da, int h) {
  // g is the stage group from the blend-mode row; dc and da say whether vertex colour and vertex
  // alpha take part. Groups 2 and 5 invert the texture, 3 and 6 multiply by four, and 4 and 5
  // count as premultiplied.
  RecordBuilder b;
  // Group 1 has no stages for a blend texture: the list is empty but for its closing entry.
  if (kind > 0 && g == 1) return b.Close();
  const bool premultiplied = g == 4 || g == 5;
  const int16_t t = g == 2 || g == 5 ? Inv(T) : T;
  // The drawn texture's colour.
  Op x = dc ? Mod(t, D) : Sel1(t);
  if (g == 3 || g == 6) x = Mod4x(T, D);
  // The modes of these groups use a source factor of one, so the blender does not apply alpha to
  // the colour. A fade by vertex alpha has to be multiplied into the colour here.
  if (premultiplied && !dc && da) x = Mod(t, Rep(D));
  switch (kind) {
    case 0:
      b.Add(Stage(0, x, h == 0 ? Sel2(D) : da ? Mod(T, D) : Sel1(T)));
      // Fades the colour towards the factor, which is white here, as alpha falls. Mode 11
      // multiplies the target by this colour, so at alpha 0 the target is multiplied by one and
      // stays as it was.
      if (g == 1) b.Add(Stage(1, BlendCurrentAlpha(Cu, F), Sel1(Cu)));
      // The first stage could multiply by the vertex colour alone, so the vertex alpha needs a
      // stage of its own.
      if ((premultiplied && dc && da) || (g == 6 && da)) b.Add(kExtraAlpha);
      break;
    case 1:
      if (g == 3 || g == 6) {
        b.Add(Both(1, Sel1(T)));
        b.Add(Both(0, Sub(Cu, T)));
        b.Add(Both(0, Mod(Cu, F)));
        b.Add(Both(0, AddOp(Cu, T)));
        b.Add(Stage(0, Mod4x(Cu, D), Mod(Cu, D)));
        if (g == 6 && da) b.Add(kExtraAlpha);
        break;
      }
      b.Add(Both(0, Sel1(T)));
      // The blend texture from stage 0 is weighted by the factor's alpha and the drawn texture by
      // the rest. A factor of 64 gives 64/255 of the blend texture and 191/255 of the drawn one; 0
      // shows the drawn texture alone.
      b.Add(Both(1, BlendFactorAlpha(Cu, T)));
      if (g == 0 && (dc || da)) b.Add(Both(0, Mod(Cu, D)));
      if (g == 2) b.Add(Stage(0, Mod(Inv(Cu), D), Mod(Cu, D)));
      if (g == 4 && da && !dc) b.Add(Stage(0, Mod(Cu, Rep(D)), Mod(Cu, D)));
      if (g == 4 && dc) b.Add(Both(0, Mod(Cu, D)));
      if (g == 5) b.Add(Stage(0, da && !dc ? Mod(Inv(Cu), Rep(D)) : Mod(Inv(Cu), D), Mod(Cu, D)));
      if (premultiplied && dc && da) b.Add(kExtraAlpha);
      break;
    case 2: {
      const bool modulated = (g == 0 || g == 4) && !dc && !da && h == 0;
      // The wipe texture gives no colour: this stage passes the vertex colour on, and its alpha
      // becomes the coverage that later stages multiply.
      b.Add(Stage(0, Sel2(D), modulated ? Mod(T, F) : AddOp(T, F)));
      const Op last = g == 6 || (premultiplied && dc) ? Mod(Cu, Rep(D)) : Sel1(Cu);
      if (h == 0) {
        b.Add(Stage(1, x, Mod(Cu, D)));
        if ((g == 6 && da) || (premultiplied && dc && da)) b.Add(kExtraAlpha);
      } else if (h == 1) {
        // The second vertex colour is filled with white, so this multiplication changes nothing by
        // itself. It is there for WipeRamp, which turns it into a times-two or times-four before
        // the drawn texture's alpha comes in.
        b.Add(Stage(1, Sel1(Cu), Mod(S, Cu)));
        b.Add(Stage(1, x, Mod(T, Cu)));
        if (da) b.Add(Stage(0, last, Mod(D, Cu)));
      } else {
        b.Add(Stage(1, x, Mod(T, Cu)));
        if (da) b.Add(Stage(1, last, Mod(D, Cu)));
      }
      break;
    }
    default: {
      const bool firstOnBlendCoords = g == 0 || g == 4;
      const bool fourTimes = g == 3 || g == 6;
      b.Add(Stage(firstOnBlendCoords ? 1 : 0, g == 4 && da ? Mod(T, Rep(D)) : Sel1(T), Sel1(T)));
      // The alphas of both textures are multiplied, so a pixel stays visible where both let it
      // through.
      b.Add(Stage(firstOnBlendCoords ? 0 : 1, fourTimes && !dc && !da ? Mod4x(Cu, D) : Sel1(Cu), Mod(Cu, T)));
      if (firstOnBlendCoords && (dc || da)) b.Add(Both(0, Mod(Cu, D)));
      if (g == 2 || g == 5) b.Add(Stage(0, Mod(Inv(Cu), D), Mod(Cu, D)));
      if (g == 5 && da) b.Add(kExtraAlpha);
      if (fourTimes && (dc || da)) {
        b.Add(Stage(0, Mod4x(Cu, D), Mod(Cu, D)));
        if (g == 6 && da) b.Add(kExtraAlpha);
      }
      break;
    }
  }
  return b.Close();
}

// The index order is the one DeriveFromSettings reads with: group, kind, vertex colour, vertex
// alpha, texture alpha mode. Kind 0 means no blend texture, so a blend-texture kind is looked up
// one higher.
constexpr D3D9TextureStageTable BuildStageTable() {
  D3D9TextureStageTable table{};
  for (int g = 0; g < D3D9StageGroups; ++g) {
    for (int kind = 0; kind < D3D9BlendKinds; ++kind) {
      for (int dc = 0; dc < 2; ++dc) {
        for (int da = 0; da < 2; ++da) {
          for (int h = 0; h < D3D9TextureAlphaModes; ++h) {
            table.records[g][kind][dc][da][h] = BuildRecord(g, kind, dc != 0, da != 0, h);
          }
        }
      }
    }
  }
  return table;
}

}  // namespace

// Indexed by blend mode, so the order of the rows is fixed. Mode 1 is source * alpha + target * (1
// - alpha): at alpha 128 a source of 200 over a target of 100 gives about 150. The group column
// links a mode to its stages and shaders: mode 10 blends like mode 1 but through group 2, with the
// texture inverted. A 1 in the last column lets pixels of alpha 0 be dropped. Row 32 is a base
// whose factors CustomRow replaces.
const D3D9BlendModeRow Graphics_D3D9_BlendModeTable[D3D9BlendModeCount] = {
    kUnblended,                                                              // 0
    Same(kSrcAlpha, kInvSrcAlpha, kAdd, 0, 1, 1, 1),                         // 1
    Same(kSrcAlpha, kOne, kAdd, 0, 1, 0, 1),                                 // 2
    Row(kInvDestColor, kOne, kAdd, kInvDestAlpha, kOne, kAdd, 0, 1, 0, 0, 1),  // 3
    Row(kZero, kSrcColor, kAdd, kZero, kSrcAlpha, kAdd, 0, 1, 0, 0, 0),      // 4
    Same(kSrcAlpha, kOne, kAdd, 0, 1, 0, 1),                                 // 5
    kUnblended,                                                              // 6
    kUnblended,                                                              // 7
    Same(kZero, kOne, kAdd, 0, 1, 0, 0),                                     // 8
    Row(kInvDestColor, kZero, kAdd, kInvDestAlpha, kZero, kAdd, 0, 1, 0, 0, 0),  // 9
    Same(kSrcAlpha, kInvSrcAlpha, kAdd, 2, 1, 1, 1),                         // 10
    Row(kZero, kSrcColor, kAdd, kZero, kSrcAlpha, kAdd, 1, 1, 0, 0, 1),      // 11
    Same(kSrcAlpha, kInvSrcAlpha, kAdd, 3, 1, 1, 1),                         // 12
    Same(kSrcAlpha, kOne, kAdd, 3, 1, 0, 1),                                 // 13
    Same(kOne, kZero, kAdd, 0, 1, 0, 0),                                     // 14
    Same(kOne, kInvSrcAlpha, kAdd, 0, 1, 0, 0),                              // 15
    Same(kSrcAlpha, kOne, kRevSub, 0, 1, 0, 1),                              // 16
    Same(kOne, kInvSrcAlpha, kAdd, 4, 1, 0, 1),                              // 17
    Same(kOne, kOne, kAdd, 4, 1, 0, 1),                                      // 18
    Same(kOne, kOne, kRevSub, 4, 1, 0, 1),                                   // 19
    Same(kOne, kInvSrcAlpha, kAdd, 5, 1, 0, 1),                              // 20
    Same(kOne, kInvSrcAlpha, kAdd, 6, 1, 0, 1),                              // 21
    Same(kOne, kOne, kAdd, 6, 1, 0, 1),                                      // 22
    Same(kZero, kZero, kAdd, 0, 1, 0, 0),                                    // 23
    Same(kOne, kInvSrcAlpha, kAdd, 0, 1, 0, 0),                              // 24
    Row(kOne, kOne, kAdd, kZero, kOne, kAdd, 0, 1, 0, 0, 0),                 // 25
    Row(kDestColor, kInvSrcAlpha, kAdd, kZero, kOne, kAdd, 0, 1, 1, 0, 0),   // 26
    Row(kZero, kInvSrcColor, kAdd, kZero, kInvSrcAlpha, kAdd, 0, 1, 1, 0, 0),  // 27
    Row(kSrcAlpha, kInvSrcAlpha, kAdd, kOne, kInvSrcAlpha, kAdd, 0, 1, 1, 0, 0),  // 28
    Row(kSrcAlpha, kOne, kAdd, kOne, kOne, kAdd, 0, 1, 1, 0, 0),             // 29
    Row(kDestColor, kInvSrcAlpha, kAdd, kInvSrcAlpha, kInvSrcAlpha, kAdd, 0, 1, 1, 0, 0),  // 30
    Row(kOne, kInvSrcColor, kAdd, kInvSrcColor, kInvSrcColor, kAdd, 0, 1, 1, 0, 0),        // 31
    Same(kSrcAlpha, kInvSrcAlpha, kAdd, 0, 0, 1, 0),                         // 32: custom
};

// Evaluated by the compiler, so a rule that writes past a record's stage array fails the build.
constexpr D3D9TextureStageTable Graphics_D3D9_TextureStageTable = BuildStageTable();

namespace {

D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;

// The state one set-up asks for; -1 where the device value stays.
struct WantedBlend {
  int32_t alphaTestEnable = -1, alphaRef = -1, alphaFunc = -1;
  int32_t alphaBlendEnable = -1, separateAlphaEnable = -1;
  // A separate flag is needed because opaque white, 0xFFFFFFFF, has the same bits as -1.
  int32_t factorSet = 0;
  uint32_t textureFactor = 0;
  int32_t srcBlend = -1, destBlend = -1, blendOp = -1, srcBlendAlpha = -1, destBlendAlpha = -1, blendOpAlpha = -1;
  int32_t stageCount = 0;
  IDirect3DBaseTexture9* textures[D3D9StageCount] = {};
  D3D9TextureStageEntry stages[D3D9StageCount] = {};
  int32_t useShader = 0;
  IDirect3DPixelShader9* shader = nullptr;
};

void AlphaTest(WantedBlend& w, int enable, int reference, int function) {
  w.alphaTestEnable = enable;
  // With the test off, reference and function stay at their defaults, so the device keeps its old
  // ones.
  if (enable) {
    w.alphaRef = reference;
    w.alphaFunc = function;
  }
}

// A graph's first device texture, or none (waits for a pending load).
IDirect3DBaseTexture9* GraphTexture(int handle) {
  const GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(handle, 0);
  // A handle without a graph, or a graph without pieces, gives no texture. Of a graph in several
  // pieces just the first is used.
  if (!graph || graph->pieceCount < 1) return nullptr;
  const D3D9TextureSet* set = Graphics_D3D9_TextureSet(graph->pieces[0].texture);
  return set ? set->texture : nullptr;
}

// A stage's handle resolved: a graph's first texture or a shadow map's.
IDirect3DBaseTexture9* HandleTexture(int handle) {
  // Graphs are tried first; a handle that yields no graph texture is then looked up as a shadow
  // map.
  if (IDirect3DBaseTexture9* texture = GraphTexture(handle)) return texture;
  ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(handle, 0);
  return shadowMap ? Graphics_D3D9_ShadowMapObjects(shadowMap)->texture : nullptr;
}

// The stages the draw's textures go to, by blend-texture kind.
int DrawTextures(IDirect3DBaseTexture9* textures[4]) {
  // Shared by the full set-up and the texture-only path, so that both agree on the stages. The
  // array must come in cleared, since entries past the returned count are not written.
  if (!settings.blendTexture) {
    textures[0] = settings.texture;
    return 1;
  }
  switch (settings.blendTextureKind) {
    case 0:
      textures[0] = settings.blendTexture;
      textures[1] = settings.texture;
      textures[2] = nullptr;
      // The long cross-fade lists read the drawn texture again in their fourth stage, while the
      // third works on earlier results and needs none.
      textures[3] = settings.texture;
      return 4;
    case 1:
      textures[0] = settings.blendTexture;
      if (settings.textureAlpha) {
        // Matches the wipe lists for texture alpha, whose stage 1 is just the ramp's
        // multiplication, which moves the drawn texture to stage 2.
        textures[1] = nullptr;
        textures[2] = settings.texture;
        return 3;
      }
      textures[1] = settings.texture;
      return 2;
    default:
      textures[0] = settings.texture;
      textures[1] = settings.blendTexture;
      return 2;
  }
}

D3D9BlendModeRow CustomRow() {
  // Out-of-range values are clamped to the nearest entry: factor 12 becomes 10,
  // D3DBLEND_SRCALPHASAT. Custom values that start 4, 5, 0 give ordinary alpha blending for the
  // colour.
  const auto factor = [](int i) { return kFactorMap[std::clamp(i, 0, 10)]; };
  const auto operation = [](int i) { return kOperationMap[std::clamp(i, 0, 4)]; };
  D3D9BlendModeRow row = Graphics_D3D9_BlendModeTable[32];
  const int32_t* c = settings.custom;
  row.srcBlend = factor(c[0]);
  row.destBlend = factor(c[1]);
  row.blendOp = operation(c[2]);
  row.srcBlendAlpha = factor(c[3]);
  row.destBlendAlpha = factor(c[4]);
  row.blendOpAlpha = operation(c[5]);
  row.alphaBlendEnable = settings.customEnable ? 1 : 0;
  return row;
}

void TakeRecord(WantedBlend& w, const D3D9TextureStageRecord& record) {
  w.stageCount = record.count;
  // One more than the count, to bring the closing entry along.
  std::copy(record.stages, record.stages + record.count + 1, w.stages);
}

bool IsTexture(int16_t argument) { return argument == T || argument == Inv(T); }

// Without a texture: the group's one colour stage (two for the x4 premultiplied group).
void NoTextureStages(WantedBlend& w, int mode, int group) {
  // The alpha is the vertex alpha in every group; the groups differ in the colour alone.
  Op color = Sel2(D);
  switch (group) {
    case 1: color = BlendDiffuseAlpha(D, F); break;
    case 2: color = Sel1(Inv(D)); break;
    case 3:
    case 6: color = Mod4x(D, T); break;
    case 4: color = Mod(D, Rep(D)); break;
    case 5: color = Mod(Inv(D), Rep(D)); break;
    default: break;
  }
  if (mode == 3) color = Sel1(D);
  w.stages[0] = Stage(0, color, Sel2(D));
  w.stageCount = 1;
  // The times-four operation needs a second argument, and a white texture leaves the vertex colour
  // times four.
  if (group == 3 || group == 6) w.textures[0] = GraphTexture(Graphics_Image_GetWhiteGraph());
  if (group == 6) w.stages[w.stageCount++] = Stage(-1, Mod(Cu, Rep(D)), Sel1(Cu));
  w.stages[w.stageCount] = kDisabled;
}

// The wipe's soft border: stage 0 alpha offset by the factor, stage 1 scaled.
void WipeRamp(WantedBlend& w, int border, int range) {
  // Chooses a ramp 64, 128 or 255 levels wide and moves it with the border. For range 64 and
  // border 128, width is 1280 - 642 = 638, below 1024, so the alpha is 255 - 158 = 97 and is
  // subtracted. After the times-four a wipe texel of 97 gives 0 and one of 161 is fully visible.
  // At border 0 width is 1280, and 64 is added instead, so even a texel of 0 comes out opaque. At
  // border 255 the subtracted 255 hides everything.
  const int k = range <= 64 ? 1280 : range <= 128 ? 768 : 512;
  const int16_t scale = range <= 64 ? D3DTOP_MODULATE4X : range <= 128 ? D3DTOP_MODULATE2X : D3DTOP_MODULATE;
  const int threshold = range <= 64 ? 1024 : range <= 128 ? 512 : 256;
  const int spread = range <= 64 ? 64 : range <= 128 ? 128 : 255;
  const int width = k - border * k / 255;
  uint32_t alpha;
  if (width < threshold) {
    w.stages[0].alphaOp = D3DTOP_SUBTRACT;
    alpha = static_cast<uint32_t>(255 - width * 255 / threshold);
  } else {
    w.stages[0].alphaOp = D3DTOP_ADD;
    alpha = static_cast<uint32_t>((width - threshold) * spread / 256);
  }
  // White in the colour channels keeps the factor from tinting; the ramp uses its alpha.
  w.textureFactor = (alpha << 24) | 0x00FFFFFF;
  // Works because stage 1 of the wipe lists is a multiplication of the current alpha, so the
  // larger scale steepens the ramp.
  w.stages[1].alphaOp = scale;
}

// The draw settings as wanted state; the first two steps of the set-up are
// the caller's.
void DeriveFromSettings(WantedBlend& w, int allowShader) {
  int mode = settings.blendMode;
  // An unknown mode is treated as unblended and cannot index past the table.
  if (mode < 0 || mode >= D3D9BlendModeCount) mode = 0;
  const bool hasTexture = settings.texture != nullptr;
  const bool hasBlend = settings.blendTexture != nullptr;
  const int kind = settings.blendTextureKind;
  // Mode 0 is refined by what is drawn. A target that has alpha gets mode 14, which copies the
  // source with its alpha. A texture that needs its alpha, or a wipe, turns it into mode 1 and
  // overrides that choice.
  if (mode == 0) {
    if (Graphics_DrawState.drawScreenHasAlpha) mode = 14;
    if (hasTexture && (settings.textureAlpha ||
                       (hasBlend && (kind == 1 || ((kind == 0 || kind == 2) && settings.transparencyTest)))))
      mode = 1;
  }
  // Mode 3 scales the source by the inverted target; with the blend-operation capability, mode 16
  // subtracts source * alpha from the target instead.
  if (mode == 3 && Graphics_D3D9_Objects.capsFlags.blendOperation) mode = 16;
  const D3D9BlendModeRow row = mode == 32 ? CustomRow() : Graphics_D3D9_BlendModeTable[mode];
  w.alphaBlendEnable = row.alphaBlendEnable;
  w.separateAlphaEnable = row.separateAlphaEnable;
  w.srcBlend = row.srcBlend;
  w.destBlend = row.destBlend;
  w.blendOp = row.blendOp;
  w.srcBlendAlpha = row.srcBlendAlpha;
  w.destBlendAlpha = row.destBlendAlpha;
  w.blendOpAlpha = row.blendOpAlpha;
  w.factorSet = 1;
  // White is the neutral default; the cross-fade and the wipe replace it below.
  w.textureFactor = 0xFFFFFFFF;
  const int group = row.stageGroup;
  const bool blending = row.alphaBlendEnable != 0;
  // A blend texture goes through the stage lists even where shaders are usable.
  w.useShader = Graphics_D3D9_Shaders.usable && allowShader && !hasBlend;
  // Cleared on each derivation, so a finished wipe does not go on hiding later draws.
  Graphics_D3D9_Batch.skipDraw = 0;
  const int dc = settings.useDiffuseColor ? 1 : 0, da = settings.useDiffuseAlpha ? 1 : 0;
  const bool ignoreColor = settings.ignoreTextureColor != 0;

  if (!hasTexture) {
    // Sets the vertex layout to match the stages or shader chosen here, with no texture
    // coordinates for this case.
    Graphics_D3D9_Batch_SetKind(0);
    if (w.useShader) {
      w.shader = Graphics_D3D9_Shaders.noTexture[group][0];
      w.stageCount = 1;
      w.stages[1] = kDisabled;
    } else {
      NoTextureStages(w, mode, group);
    }
    AlphaTest(w, 0, -1, -1);
  } else if (!hasBlend) {
    Graphics_D3D9_Batch_SetKind(1);
    // 0 takes alpha from the vertex alone. 1 and 2 give the same lists here; they differ for
    // wipes.
    const int h = settings.textureAlpha ? 1 : settings.transparencyTest || cache.zEnable ? 2 : 0;
    w.textures[0] = settings.texture;
    if (w.useShader) {
      w.shader = Graphics_D3D9_Shaders.textured[0][group][ignoreColor ? 1 : 0][h == 0 ? 1 : 0][0];
      w.stageCount = 1;
      w.stages[1] = kDisabled;
    } else {
      TakeRecord(w, Graphics_D3D9_TextureStageTable.records[group][0][dc][da][h]);
      // The white factor takes the texture's place in the colour, so the vertex colour remains
      // while the texture still shapes the alpha.
      if (ignoreColor && w.stageCount > 0) {
        int16_t& argument = w.stages[0].colorArg1;
        if (argument == T) argument = F;
        if (argument == Inv(T)) argument = Inv(F);
      }
    }
    if (settings.transparencyTest) {
      // Alpha 17 and up passes and 16 is dropped, which cuts out transparent texels without
      // blending.
      AlphaTest(w, 1, 16, D3DCMP_GREATER);
    } else if (blending && row.alphaTestAtZero) {
      // Pixels of alpha 0 would not show in these modes but could still write depth, so they are
      // dropped.
      AlphaTest(w, 1, 0, D3DCMP_GREATER);
    } else {
      AlphaTest(w, 0, -1, -1);
    }
  } else {
    Graphics_D3D9_Batch_SetKind(2);
    const int h = settings.textureAlpha ? 1 : cache.zEnable ? 0 : settings.transparencyTest ? 2 : 0;
    TakeRecord(w, Graphics_D3D9_TextureStageTable.records[group][std::clamp(kind, 0, 2) + 1][dc][da][h]);
    DrawTextures(w.textures);
    switch (kind) {
      case 0:
        // Eight bits are kept, so the factor should be 0 to 255; 256 would wrap to 0.
        w.textureFactor = (static_cast<uint32_t>(settings.crossFadeFactor & 0xFF) << 24) | 0x00FFFFFF;
        if (settings.transparencyTest || blending || settings.textureAlpha) {
          AlphaTest(w, 1, 0, D3DCMP_GREATER);
        } else {
          AlphaTest(w, 0, -1, -1);
        }
        if (ignoreColor) {
          for (int s = 0; s < w.stageCount; ++s) {
            // The vertex colour enters at the first stage and is handed through the others
            // unchanged, while the alpha operations still run.
            const Op color = Sel1(s == 0 ? D : Cu);
            w.stages[s].colorOp = color.op;
            w.stages[s].colorArg1 = color.arg1;
            w.stages[s].colorArg2 = color.arg2;
          }
        }
        break;
      case 1: {
        const int border = settings.borderParam, range = settings.borderRange;
        // At the last step nothing of the drawing is visible, so a flush can throw the vertices
        // away.
        Graphics_D3D9_Batch.skipDraw = border == 255 ? 1 : 0;
        if (range <= 1) {
          // A hard edge is made by the alpha test alone: border 128 keeps pixels whose alpha is at
          // least 128. Border 0 would let everything pass, so a texture with transparency uses 1
          // to keep its empty pixels out.
          const int reference = border == 0 && (settings.textureAlpha || settings.transparencyTest) ? 1 : border;
          AlphaTest(w, 1, reference, D3DCMP_GREATEREQUAL);
          w.alphaBlendEnable = 0;
          w.textureFactor = 0x00FFFFFF;
        } else {
          // A soft edge needs partial alpha, so blending is switched on whatever the mode says,
          // and no test may cut the ramp.
          w.alphaBlendEnable = 1;
          AlphaTest(w, 0, -1, -1);
          if (w.stageCount >= 2) WipeRamp(w, border, range);
        }
        if (ignoreColor) {
          for (int s = 0; s < w.stageCount; ++s) {
            D3D9TextureStageEntry& stage = w.stages[s];
            if (!IsTexture(stage.colorArg1)) continue;
            // A plain texture read becomes a read of the current colour. A two-argument operation
            // falls back to its second argument, so the vertex colour stays.
            if (stage.colorOp == D3DTOP_SELECTARG1) {
              stage.colorArg1 = stage.colorArg1 == T ? Cu : Inv(Cu);
            } else {
              stage.colorOp = D3DTOP_SELECTARG2;
            }
          }
        }
        break;
      }
      default:
        if (blending) {
          AlphaTest(w, 1, 0, D3DCMP_GREATER);
        } else {
          AlphaTest(w, 0, -1, -1);
        }
        if (ignoreColor && w.stageCount > 0) w.stages[0].colorArg1 = D;
        break;
    }
  }
  // Comes after the branches, so that the user's test replaces the one derived above.
  if (settings.userAlphaTestFunction != -1) {
    AlphaTest(w, 1, settings.userAlphaTestReference, settings.userAlphaTestFunction);
  }
  // Zero times the source plus one times the target leaves the alpha in the target unchanged,
  // whatever the colour does.
  if (settings.keepDestAlpha) {
    w.separateAlphaEnable = 1;
    w.srcBlendAlpha = kZero;
    w.destBlendAlpha = kOne;
    w.blendOpAlpha = kAdd;
  }
}

void SendRenderState(int32_t& held, int32_t value, D3DRENDERSTATETYPE state) {
  // -1 is skipped even under force. The held value is updated with the device call, and this is
  // what lets an equal value be skipped the next time.
  if (value == -1 || (held == value && !cache.force)) return;
  IDirect3DDevice9_SetRenderState(state, static_cast<DWORD>(value));
  held = value;
}

// A blend factor or operation: under force a -1 sends the held value again.
void SendBlendFactor(int32_t& held, int32_t value, D3DRENDERSTATETYPE state) {
  if (value == -1 && cache.force && held > 1) value = held;
  SendRenderState(held, value, state);
}

void SendStageState(int stage, int32_t D3D9StageCache::*field, D3DTEXTURESTAGESTATETYPE state, int value) {
  // The member pointer names the cached field, so one routine serves all the stage states.
  int32_t& held = cache.stages[stage].*field;
  if (value == -1 || (held == value && !cache.force)) return;
  IDirect3DDevice9_SetTextureStageState(static_cast<DWORD>(stage), state, static_cast<DWORD>(value));
  held = value;
}

void WriteWanted(const WantedBlend& w, int keepShader) {
  D3D9BlendCache& b = cache.blend;
  SendRenderState(b.alphaFunc, w.alphaFunc, D3DRS_ALPHAFUNC);
  SendRenderState(b.alphaRef, w.alphaRef, D3DRS_ALPHAREF);
  SendRenderState(b.alphaTestEnable, w.alphaTestEnable, D3DRS_ALPHATESTENABLE);
  SendRenderState(b.alphaBlendEnable, w.alphaBlendEnable, D3DRS_ALPHABLENDENABLE);
  if (w.factorSet) {
    // The shaders read the factor from a register, blue first.
    if (!w.useShader && (b.textureFactor != w.textureFactor || cache.force)) {
      IDirect3DDevice9_SetRenderState(D3DRS_TEXTUREFACTOR, w.textureFactor);
      b.textureFactor = w.textureFactor;
    }
    float factor[4];
    const int shifts[4] = {0, 8, 16, 24};
    // Splits the packed colour into floats: 0x80FFFFFF gives 1, 1, 1 and 128/255, about 0.502.
    // This runs without a shader too, so the register is up to date when one is bound.
    for (int c = 0; c < 4; ++c) factor[c] = static_cast<float>((w.textureFactor >> shifts[c]) & 0xFF) / 255.0f;
    if (!std::equal(factor, factor + 4, b.textureFactorF) || cache.force) {
      std::copy(factor, factor + 4, b.textureFactorF);
      Graphics_D3D9_StateCache_WriteConstants(D3D9Bank_PixelFloat, 5, factor, 1);
    }
  }
  SendBlendFactor(b.srcBlend, w.srcBlend, D3DRS_SRCBLEND);
  SendBlendFactor(b.destBlend, w.destBlend, D3DRS_DESTBLEND);
  SendBlendFactor(b.blendOp, w.blendOp, D3DRS_BLENDOP);
  SendRenderState(b.separateAlphaEnable, w.separateAlphaEnable, D3DRS_SEPARATEALPHABLENDENABLE);
  SendBlendFactor(b.srcBlendAlpha, w.srcBlendAlpha, D3DRS_SRCBLENDALPHA);
  SendBlendFactor(b.destBlendAlpha, w.destBlendAlpha, D3DRS_DESTBLENDALPHA);
  SendBlendFactor(b.blendOpAlpha, w.blendOpAlpha, D3DRS_BLENDOPALPHA);

  const int count = std::min(w.stageCount, D3D9StageCount);
  for (int s = 0; s < count; ++s) {
    Graphics_D3D9_StateCache_SetTexture(s, w.textures[s]);
    if (!w.useShader) SendStageState(s, &D3D9StageCache::texCoordIndex, D3DTSS_TEXCOORDINDEX, w.stages[s].texCoordIndex);
  }
  // With keepShader set, the caller's pixel shader stays bound and the stage operations are not
  // sent; textures and coordinate indices still are.
  if (!keepShader) {
    if (w.useShader) {
      Graphics_D3D9_StateCache_SetPixelShader(w.shader, 1);
    } else {
      // A bound pixel shader overrides the texture stages, so it has to go before they can take
      // effect.
      Graphics_D3D9_StateCache_ResetPixelShader(0);
      const bool temp = Graphics_D3D9_Objects.capsFlags.textureStageTempRegister != 0;
      for (int s = 0; s < count; ++s) {
        const D3D9TextureStageEntry& e = w.stages[s];
        // The result argument is sent just to devices that have the temporary register.
        if (temp && e.resultTemp != -1) {
          SendStageState(s, &D3D9StageCache::resultArg, D3DTSS_RESULTARG, e.resultTemp ? D3DTA_TEMP : D3DTA_CURRENT);
        }
        SendStageState(s, &D3D9StageCache::alphaOp, D3DTSS_ALPHAOP, e.alphaOp);
        SendStageState(s, &D3D9StageCache::alphaArg1, D3DTSS_ALPHAARG1, e.alphaArg1);
        SendStageState(s, &D3D9StageCache::alphaArg2, D3DTSS_ALPHAARG2, e.alphaArg2);
        SendStageState(s, &D3D9StageCache::colorOp, D3DTSS_COLOROP, e.colorOp);
        SendStageState(s, &D3D9StageCache::colorArg1, D3DTSS_COLORARG1, e.colorArg1);
        SendStageState(s, &D3D9StageCache::colorArg2, D3DTSS_COLORARG2, e.colorArg2);
      }
    }
  }
  for (int s = count; s < D3D9StageCount; ++s) {
    // Unused stages give up their textures. Their operations can stay, because the closing entry
    // ends the chain before them; under force they are reset as well.
    Graphics_D3D9_StateCache_SetTexture(s, nullptr);
    if (!cache.force) continue;
    SendStageState(s, &D3D9StageCache::alphaOp, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SendStageState(s, &D3D9StageCache::alphaArg1, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    SendStageState(s, &D3D9StageCache::colorOp, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SendStageState(s, &D3D9StageCache::colorArg1, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  }
}

// A new stage count re-sends the filters and anisotropy for the stages now in use.
void TakeStageCount(int count) {
  if (count == cache.blend.stageCount) return;
  cache.blend.stageCount = count;
  const int force = cache.force;
  // The mode and anisotropy passed below are the cached ones and would be skipped as equal without
  // force. The old flag is put back so that an outer forced pass continues.
  cache.force = 1;
  Graphics_D3D9_StateCache_SetDrawMode(cache.drawMode);
  if (cache.maxAnisotropy > 0) Graphics_D3D9_StateCache_SetMaxAnisotropy(cache.maxAnisotropy, -1);
  cache.force = force;
}

// The draw state's shadow maps in stages 8-10, read clamped and linear; the
// stages between keep their operations.
void AddShadowMapStages(WantedBlend& w) {
  for (int slot = 0; slot < GraphicsShadowMapSlots; ++slot) {
    ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(Graphics_DrawState.shadowMaps[slot], 0);
    IDirect3DTexture9* texture = shadowMap ? Graphics_D3D9_ShadowMapObjects(shadowMap)->texture : nullptr;
    // An empty slot takes no stage, and a later slot can still be in use.
    if (!texture) continue;
    const int stage = D3D9ShadowMapStage + slot;
    // The gap must be filled with -1, since default entries are zero and would be sent as real
    // states. With two stages in use, slot 0 fills stages 2 to 8 and raises the count to 9; the
    // next slot continues from there.
    for (int s = w.stageCount; s <= stage; ++s) w.stages[s] = {-1, -1, -1, -1, -1, -1, -1, -1};
    w.stageCount = std::max(w.stageCount, stage + 1);
    w.textures[stage] = texture;
    Graphics_D3D9_StateCache_SetTextureAddressUVW(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, stage);
    for (int kind : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
      Graphics_D3D9_StateCache_SetSamplerFilter(stage, kind, D3DTEXF_LINEAR);
  }
}

}  // namespace

// With a description its values are taken as they are and the change marks are left alone. Without
// one the draw settings decide: nothing changed returns -1, a texture change alone rebinds
// textures, and a blend change or force derives everything again. So -1 can mean no device or
// simply no work.
int Graphics_D3D9_StateCache_ApplyBlend(const D3D9BlendDesc* desc, int keepShader, int resolveHandles, int allowShader) {
  if (!Graphics_D3D9_Objects.device) return -1;
  WantedBlend w;
  if (desc) {
    w.alphaTestEnable = desc->alphaTestEnable;
    w.alphaRef = desc->alphaRef;
    w.alphaFunc = desc->alphaFunc;
    w.alphaBlendEnable = desc->alphaBlendEnable;
    w.separateAlphaEnable = desc->separateAlphaEnable;
    // -1 stands for "no factor", so opaque white cannot be asked for through a description.
    w.factorSet = desc->textureFactor != -1;
    w.textureFactor = static_cast<uint32_t>(desc->textureFactor);
    w.srcBlend = desc->srcBlend;
    w.destBlend = desc->destBlend;
    w.blendOp = desc->blendOp;
    w.srcBlendAlpha = desc->srcBlendAlpha;
    w.destBlendAlpha = desc->destBlendAlpha;
    w.blendOpAlpha = desc->blendOpAlpha;
    w.stageCount = std::clamp(desc->stageCount, 0, D3D9StageCount);
    for (int s = 0; s < w.stageCount; ++s) {
      const D3D9BlendStage& stage = desc->stages[s];
      w.textures[s] = resolveHandles ? HandleTexture(static_cast<int>(reinterpret_cast<intptr_t>(stage.texture)))
                                     : static_cast<IDirect3DBaseTexture9*>(stage.texture);
      w.stages[s] = stage.entry;
    }
    WriteWanted(w, keepShader);
    return 0;
  }

  // Blend states and stages still fit when just the textures changed, so rebinding them is enough.
  if (!cache.force && !settings.blendChanged) {
    if (!settings.textureChanged) return -1;
    IDirect3DBaseTexture9* textures[4] = {};
    const int count = DrawTextures(textures);
    for (int s = 0; s < count; ++s) Graphics_D3D9_StateCache_SetTexture(s, textures[s]);
    settings.textureChanged = 0;
    cache.stateChanged = 1;
    return 0;
  }
  settings.textureChanged = 0;
  settings.blendChanged = 0;
  cache.stateChanged = 1;
  DeriveFromSettings(w, allowShader);
  // The closing entry that follows every list is written too.
  if (w.stageCount < D3D9StageCount) ++w.stageCount;
  // Done before the shadow maps are added, so the re-sent filters cannot replace the linear ones
  // set for those stages.
  TakeStageCount(w.stageCount);
  AddShadowMapStages(w);
  WriteWanted(w, keepShader);
  return 0;
}

D3D9BlendDesc Graphics_D3D9_UnblendedDesc(int alphaTestEnable, int alphaRef, int alphaFunc, int stageCount) {
  // The stage entries start as zeros, which are real values, so the caller must fill as many as
  // stageCount says.
  D3D9BlendDesc desc{};
  desc.alphaTestEnable = alphaTestEnable;
  desc.alphaRef = alphaRef;
  desc.alphaFunc = alphaFunc;
  desc.alphaBlendEnable = 0;
  desc.separateAlphaEnable = 0;
  desc.textureFactor = -1;
  desc.srcBlend = desc.destBlend = desc.blendOp = -1;
  desc.srcBlendAlpha = desc.destBlendAlpha = desc.blendOpAlpha = -1;
  desc.stageCount = stageCount;
  return desc;
}

int Graphics_D3D9_StateCache_SetBlendDesc(const D3D9BlendDesc& desc, int resolveHandles) {
  if (!Graphics_D3D9_Objects.device) return -1;
  // Waiting 2D vertices and meshes were prepared for the state about to be replaced, so they are
  // drawn first.
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  const int result = Graphics_D3D9_StateCache_ApplyBlend(&desc, 0, resolveHandles, 0);
  // The device no longer matches the draw settings, so both marks are set and the next ordinary
  // draw derives its blend state afresh.
  settings.blendChanged = 1;
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  return result;
}
