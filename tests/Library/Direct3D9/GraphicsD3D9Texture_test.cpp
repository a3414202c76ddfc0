// Images moved into graph textures on a real Direct3D 9 device under Wine,
// read back as pixels: default-pool textures through a staging texture or
// staging surfaces, managed textures in place, render targets, every mip
// level (halved or the image's own), six cube faces, block data as stored,
// textures of a pieced graph and of a derived one, an upload from a load
// thread; the image edge repeated into the texture; the default depth buffer,
// the colour formats of the device formats, the multisample resolve and the
// re-making after a reset. The graphs are made by the graphics core with
// this back end's textures while the test routes the core to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Handle.h"
#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9SysMem.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsHandle.h"
#include "Image/BaseImage.h"
#include "Support/D3D9Device.h"
#include "Support/ImageTestSupport.h"
#include "Support/LoadThread.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ReadLog;

namespace {

IDirect3DDevice9* Device() { return Graphics_D3D9_Objects.device; }

// The textures of a source image as the graph creation of this back end
// makes them: render targets cleared, managed ones only without the
// extended objects.
int CreateTextures(GraphSourceImage* source, int) {
  const D3DFORMAT format = Graphics_D3D9_TextureFormatTable[source->colorFormatIndex];
  const bool target = source->format.drawTarget != 0;
  const bool managed = source->format.managed && !target && !Graphics_D3D9_Objects.direct3DEx;
  const D3DPOOL pool = managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
  const DWORD usage = target ? D3DUSAGE_RENDERTARGET : 0;
  const UINT levels = static_cast<UINT>(std::max(1, static_cast<int>(source->mipLevels)));
  for (int i = 0; i < source->textureCount; ++i) {
    const GraphSourceTexture& t = source->textures[i];
    D3D9TextureSet* set = Graphics_D3D9_TextureSet(&t);
    if (source->format.cubeMap) {
      IDirect3DCubeTexture9* cube = nullptr;
      if (Device()->CreateCubeTexture(t.textureWidth, levels, usage, format, pool, &cube, nullptr) != D3D_OK)
        return -1;
      set->texture = cube;
      for (int face = 0; face < 6; ++face)
        cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &set->faces[face]);
    } else {
      IDirect3DTexture9* texture = nullptr;
      if (Device()->CreateTexture(t.textureWidth, t.textureHeight, levels, usage, format, pool, &texture,
                                  nullptr) != D3D_OK)
        return -1;
      set->texture = texture;
      texture->GetSurfaceLevel(0, &set->faces[0]);
    }
    for (IDirect3DSurface9* face : set->faces)
      if (target && face) Device()->ColorFill(face, nullptr, 0);
  }
  return 0;
}

int ReleaseTextures(GraphSourceImage* source) {
  for (int i = 0; i < source->textureCount; ++i) {
    D3D9TextureSet* set = Graphics_D3D9_TextureSet(&source->textures[i]);
    for (IDirect3DSurface9*& face : set->faces) {
      if (face) face->Release();
      face = nullptr;
    }
    if (set->texture) set->texture->Release();
    set->texture = nullptr;
  }
  return 0;
}

// While it lives, the graphics core makes texture graphs with this back
// end's textures; the graphs made through it go with it.
class TextureGraphs {
 public:
  TextureGraphs()
      : selector_(GraphicsBackendSelector),
        create_(Graphics_D3D9_Backend.CreateSourceTexture),
        release_(Graphics_D3D9_Backend.ReleaseSourceTexture) {
    GraphicsBackendSelector = 1;
    Graphics_D3D9_Backend.CreateSourceTexture = CreateTextures;
    Graphics_D3D9_Backend.ReleaseSourceTexture = ReleaseTextures;
    // Powers of two, so that an image can end inside its texture.
    Graphics_Image_TextureCaps.powerOfTwoRequired = 1;
    Graphics_Image_TextureCaps.nonPowerOfTwoConditional = 0;
    Graphics_Image_TextureCaps.squareRequired = 0;
  }
  ~TextureGraphs() {
    for (int handle : made_) DeleteGraphHandle(handle);
    GraphicsBackendSelector = selector_;
    Graphics_D3D9_Backend.CreateSourceTexture = create_;
    Graphics_D3D9_Backend.ReleaseSourceTexture = release_;
  }
  TextureGraphs(const TextureGraphs&) = delete;
  TextureGraphs& operator=(const TextureGraphs&) = delete;

  int Make(int width, int height, const std::function<void(GraphCreateParam&)>& adjust, int compressedKind = 0) {
    GraphCreateParam param;
    Graphics_Image_InitCreateGraphParams(&param);
    param.managed = 0;
    adjust(param);
    const int handle = Handle_Create(HandleType_Graph, 0, -1);
    if (handle < 0) return -1;
    made_.push_back(handle);
    if (Graphics_Image_SetupGraphHandle(&param, handle, width, height, 0, param.alpha, 0, 0, compressedKind, -1, 0) < 0)
      return -1;
    return handle;
  }
  int Derive(int x, int y, int width, int height, int parent) {
    const int handle = DeriveGraphFromRect(x, y, width, height, parent);
    made_.push_back(handle);
    return handle;
  }

 private:
  int32_t selector_;
  decltype(GraphicsBackend::CreateSourceTexture) create_;
  decltype(GraphicsBackend::ReleaseSourceTexture) release_;
  std::vector<int> made_;
};

// The pool's one staging texture, or null.
const D3D9SysMemTextureSlot* StagingTexture() {
  const D3D9SysMemTextureSlot* found = nullptr;
  for (const D3D9SysMemTextureSlot& slot : Graphics_D3D9_SysMem.textures.slots) {
    if (!slot.used) continue;
    if (found) return nullptr;
    found = &slot;
  }
  return found;
}

GraphSourceImage* SourceOf(int graph) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  return entry ? entry->source : nullptr;
}
D3D9TextureSet* SetOf(int graph, int texture = 0) { return Graphics_D3D9_TextureSet(&SourceOf(graph)->textures[texture]); }

// An A8R8G8B8 image of `faces` faces with `levels` levels each, packed face
// by face, level by level; pixel(face, level, x, y).
struct Image {
  BASEIMAGE base{};
  std::vector<uint32_t> pixels;
};
using PixelFunction = std::function<uint32_t(int face, int level, int x, int y)>;
Image MakeImage(int width, int height, const PixelFunction& pixel, int levels = 1, int faces = 1) {
  Image image;
  for (int face = 0; face < faces; ++face)
    for (int level = 0; level < levels; ++level)
      for (int y = 0; y < std::max(height >> level, 1); ++y)
        for (int x = 0; x < std::max(width >> level, 1); ++x) image.pixels.push_back(pixel(face, level, x, y));
  ColorFormat_SetARGB8(&image.base.Format);
  image.base.Width = width;
  image.base.Height = height;
  image.base.Pitch = width * 4;
  image.base.Pixels = image.pixels.data();
  image.base.MipCount = levels > 1 ? levels : 0;
  image.base.ImageCount = faces > 1 ? faces : 0;
  return image;
}

uint32_t Channel(int value) { return static_cast<uint32_t>(value) & 0xFF; }
uint32_t PixelA(int, int, int x, int y) {
  return 0xFF000000u | Channel(x * 13 + 7) << 16 | Channel(y * 17 + 3) << 8 | Channel((x ^ y) * 5 + 40);
}
uint32_t PixelB(int, int, int x, int y) {
  return 0xFF000000u | Channel(200 - x * 7) << 16 | Channel(90 + y * 11) << 8 | Channel(x * y + 1);
}

int Blt(int graph, const Image& image, GraphicsRect rect, int x, int y, int ownPieces = 0, int async = 0) {
  return Graphics_D3D9_BltImageToGraph(&rect, x, y, graph, &image.base, nullptr, 0, 0, ownPieces, async);
}
GraphicsRect Whole(const Image& image) { return {0, 0, image.base.Width, image.base.Height}; }

// A level of a texture the processor cannot read, drawn 1:1 with point
// sampling onto a render target of the level's size and read from there.
std::vector<uint32_t> DrawnLevel(IDirect3DBaseTexture9* texture, int level, int width, int height) {
  IDirect3DDevice9* d = Device();
  IDirect3DSurface9* target = d3d9_test::MakeRenderTarget(width, height);
  if (!target) return {};
  IDirect3DSurface9 *oldTarget = nullptr, *oldDepth = nullptr;
  d->GetRenderTarget(0, &oldTarget);
  d->GetDepthStencilSurface(&oldDepth);
  d->SetRenderTarget(0, target);
  d->SetDepthStencilSurface(nullptr);
  for (const auto& [state, value] : std::initializer_list<std::pair<D3DRENDERSTATETYPE, DWORD>>{
           {D3DRS_ZENABLE, 0}, {D3DRS_LIGHTING, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ALPHABLENDENABLE, 0},
           {D3DRS_ALPHATESTENABLE, 0}})
    d->SetRenderState(state, value);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetTexture(0, texture);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  for (const auto& [state, value] : std::initializer_list<std::pair<D3DSAMPLERSTATETYPE, DWORD>>{
           {D3DSAMP_MINFILTER, D3DTEXF_POINT}, {D3DSAMP_MAGFILTER, D3DTEXF_POINT}, {D3DSAMP_MIPFILTER, D3DTEXF_POINT},
           {D3DSAMP_MAXMIPLEVEL, static_cast<DWORD>(level)}, {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
           {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP}})
    d->SetSamplerState(0, state, value);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  const float w = static_cast<float>(width) - 0.5f, h = static_cast<float>(height) - 0.5f;
  const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {w, -0.5f, 0, 1, 1, 0}, {-0.5f, h, 0, 1, 0, 1}, {w, h, 0, 1, 1, 1}};
  d->BeginScene();
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  d->EndScene();
  std::vector<uint32_t> pixels = d3d9_test::ReadPixels(target, width, height);
  d->SetTexture(0, nullptr);
  d->SetRenderTarget(0, oldTarget);
  d->SetDepthStencilSurface(oldDepth);
  if (oldTarget) oldTarget->Release();
  if (oldDepth) oldDepth->Release();
  target->Release();
  return pixels;
}

// A level of a texture the processor can lock (system memory, managed).
std::vector<uint32_t> LockedLevel(IDirect3DBaseTexture9* texture, int face, int level) {
  std::vector<uint32_t> pixels;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  HRESULT result;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE) {
    auto* cube = static_cast<IDirect3DCubeTexture9*>(texture);
    cube->GetLevelDesc(level, &desc);
    result = cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr, D3DLOCK_READONLY);
  } else {
    auto* plain = static_cast<IDirect3DTexture9*>(texture);
    plain->GetLevelDesc(level, &desc);
    result = plain->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
  }
  if (result != D3D_OK) return pixels;
  for (UINT y = 0; y < desc.Height; ++y)
    for (UINT x = 0; x < desc.Width; ++x)
      pixels.push_back(
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x]);
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    static_cast<IDirect3DCubeTexture9*>(texture)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
  else
    static_cast<IDirect3DTexture9*>(texture)->UnlockRect(level);
  return pixels;
}

// Every pixel of a width-wide read against expected(x, y); the first miss is reported.
// The read holds rows of `stride` pixels (0: width).
void ExpectPixels(const std::vector<uint32_t>& read, int width, int height,
                  const std::function<uint32_t(int, int)>& expected, const std::string& what, int stride = 0) {
  if (stride == 0) stride = width;
  ASSERT_GE(read.size(), static_cast<size_t>(stride * height)) << what;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(read[y * stride + x], expected(x, y)) << what << " at " << x << ", " << y;
}

class D3D9Texture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    d3d9_test::PrepareLibrary();
    ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
    ASSERT_EQ(Graphics_GetBackendSelector(), 0);
    // The plain objects: managed textures exist only there.
    Graphics_D3D9_Objects.extendedRefused = 1;
  }
  static void TearDownTestSuite() { Library_Terminate(); }
  void SetUp() override { ASSERT_EQ(device_.result(), 0) << ReadLog(); }
  void TearDown() override {
    Graphics_D3D9_SysMem_ReleaseSurfaces(0);
    Graphics_D3D9_SysMem_ReleaseTextures(0);
    Graphics_D3D9_ReleaseDepthBuffer();
  }
  d3d9_test::Device device_;
};

}  // namespace

// 15 x 9 in a 16 x 16 texture: the last column and row are repeated once
// past the image, the corner too; the texture beyond stays as it was.
TEST_F(D3D9Texture, AWholeImageGoesThroughAStagingTextureWithItsEdgeRepeated) {
  TextureGraphs graphs;
  const int graph = graphs.Make(15, 9, [](GraphCreateParam&) {});
  ASSERT_GE(graph, 0);
  const GraphSourceTexture& t = SourceOf(graph)->textures[0];
  ASSERT_EQ(t.textureWidth, 16);
  ASSERT_EQ(t.textureHeight, 16);
  const D3DFORMAT format = Graphics_D3D9_TextureFormatTable[SourceOf(graph)->colorFormatIndex];
  ASSERT_NE(Graphics_D3D9_GetColorFormatOfD3DFormat(format), nullptr);
  const Image image = MakeImage(15, 9, PixelA);
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  ExpectPixels(DrawnLevel(SetOf(graph)->texture, 0, 16, 16), 16, 10,
               [](int x, int y) { return PixelA(0, 0, std::min(x, 14), std::min(y, 8)); }, "edge", 16);
  // The staging texture went back to its pool.
  ASSERT_NE(StagingTexture(), nullptr);
  const D3D9SysMemTextureSlot& slot = *StagingTexture();
  EXPECT_EQ(slot.lent, 0);
  EXPECT_EQ(slot.width, 16);
  EXPECT_EQ(slot.format, format);
  EXPECT_EQ(Graphics_D3D9_SysMem.surfaces.usedCount, 0);
}

// Part of a texture: through a pool surface of the rectangle's size; a
// rectangle ending at the image's edge repeats its last column.
TEST_F(D3D9Texture, APartialImageGoesThroughPoolSurfacesAndLeavesTheRestAlone) {
  TextureGraphs graphs;
  const int graph = graphs.Make(15, 9, [](GraphCreateParam&) {});
  ASSERT_GE(graph, 0);
  const Image first = MakeImage(15, 9, PixelA), second = MakeImage(15, 9, PixelB);
  ASSERT_EQ(Blt(graph, first, Whole(first), 0, 0), 0);
  ASSERT_EQ(Blt(graph, second, {2, 1, 8, 5}, 5, 3), 0);
  ASSERT_EQ(Blt(graph, second, {0, 6, 4, 7}, 11, 0), 0);
  const auto expected = [](int x, int y) {
    if (x >= 5 && x < 11 && y >= 3 && y < 7) return PixelB(0, 0, x - 5 + 2, y - 3 + 1);
    if (y == 0 && x >= 11) return PixelB(0, 0, std::min(x, 14) - 11, 6);
    return PixelA(0, 0, std::min(x, 14), std::min(y, 8));
  };
  ExpectPixels(DrawnLevel(SetOf(graph)->texture, 0, 16, 16), 16, 10, expected, "partial", 16);
  // A surface of each rectangle's size, each back in the pool.
  std::vector<std::pair<int, int>> shapes;
  for (const D3D9SysMemSurfaceSlot& slot : Graphics_D3D9_SysMem.surfaces.slots) {
    if (!slot.used) continue;
    EXPECT_EQ(slot.lent, 0);
    shapes.emplace_back(slot.width, slot.height);
  }
  EXPECT_EQ(shapes, (std::vector<std::pair<int, int>>{{6, 4}, {5, 1}}));
}

// Managed textures are written in place: the processor's copy shows it.
TEST_F(D3D9Texture, AManagedTextureIsWrittenInPlace) {
  TextureGraphs graphs;
  const int graph = graphs.Make(8, 8, [](GraphCreateParam& p) { p.managed = 1; });
  ASSERT_GE(graph, 0);
  D3DSURFACE_DESC desc{};
  SetOf(graph)->Plain()->GetLevelDesc(0, &desc);
  ASSERT_EQ(desc.Pool, D3DPOOL_MANAGED);
  const Image image = MakeImage(8, 8, PixelA), other = MakeImage(8, 8, PixelB);
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  ASSERT_EQ(Blt(graph, other, {0, 0, 3, 2}, 4, 5), 0);
  const auto expected = [](int x, int y) {
    return x >= 4 && x < 7 && y >= 5 && y < 7 ? PixelB(0, 0, x - 4, y - 5) : PixelA(0, 0, x, y);
  };
  ExpectPixels(LockedLevel(SetOf(graph)->texture, 0, 0), 8, 8, expected, "locked");
  ExpectPixels(DrawnLevel(SetOf(graph)->texture, 0, 8, 8), 8, 8, expected, "drawn");
  EXPECT_EQ(Graphics_D3D9_SysMem.textures.usedCount + Graphics_D3D9_SysMem.surfaces.usedCount, 0);
}

// Levels halved 2 x 2 from the one before (each channel the floor of the
// mean), or taken from the image's own.
TEST_F(D3D9Texture, MipLevelsAreHalvedFromLevelZeroOrTakenFromTheImage) {
  TextureGraphs graphs;
  const int graph = graphs.Make(16, 8, [](GraphCreateParam& p) { p.mipLevels = 3; });
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SourceOf(graph)->mipLevels, 3);
  const Image image = MakeImage(16, 8, PixelA);
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  std::vector<std::vector<uint32_t>> levels = {image.pixels};
  for (int level = 1; level < 3; ++level)
    levels.push_back(image_test::HalvedLevel(levels.back(), 16 >> (level - 1), 16 >> level, 8 >> level,
                                             image.base.Format));
  for (int level = 0; level < 3; ++level) {
    const int w = 16 >> level, h = 8 >> level;
    ExpectPixels(DrawnLevel(SetOf(graph)->texture, level, w, h), w, h,
                 [&](int x, int y) { return levels[level][y * w + x] | 0xFF000000u; },
                 "halved level " + std::to_string(level));
  }
  const Image own = MakeImage(16, 8, [](int, int level, int x, int y) { return PixelB(0, 0, x + level * 3, y); }, 3);
  ASSERT_EQ(Blt(graph, own, Whole(own), 0, 0), 0);
  for (int level = 0; level < 3; ++level) {
    const int w = 16 >> level, h = 8 >> level;
    ExpectPixels(DrawnLevel(SetOf(graph)->texture, level, w, h), w, h,
                 [&](int x, int y) { return PixelB(0, 0, x + level * 3, y); }, "own level " + std::to_string(level));
  }
}

// 16-bit levels are boxes too, each channel floored, halved at the powers
// of two of the texture: a 6-wide image still reaches level 2.
TEST_F(D3D9Texture, SixteenBitMipLevelsAreBoxFiltered) {
  TextureGraphs graphs;
  const int graph = graphs.Make(6, 4, [](GraphCreateParam& p) {
    p.bitDepth = 16;
    p.mipLevels = 3;
  });
  ASSERT_GE(graph, 0);
  const D3DFORMAT format = Graphics_D3D9_TextureFormatTable[SourceOf(graph)->colorFormatIndex];
  const ColorFormat* f = Graphics_D3D9_GetColorFormatOfD3DFormat(format);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->BitDepth, 16);
  const Image image = MakeImage(6, 4, PixelA);
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  ASSERT_NE(StagingTexture(), nullptr);
  auto* texture = static_cast<IDirect3DTexture9*>(StagingTexture()->texture);
  // The level's part of the image: its rectangle halved.
  const auto level = [&](int k) {
    std::vector<uint32_t> words;
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(k, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return words;
    for (int y = 0; y < 4 >> k; ++y)
      for (int x = 0; x < 6 >> k; ++x)
        words.push_back(
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x]);
    texture->UnlockRect(k);
    return words;
  };
  std::vector<uint32_t> up = level(0);
  ASSERT_EQ(up.size(), 24u);
  for (int k = 1; k < 3; ++k) {
    const std::vector<uint32_t> got = level(k);
    EXPECT_EQ(got, image_test::HalvedLevel(up, 6 >> (k - 1), 6 >> k, 4 >> k, *f)) << "level " << k;
    up = got;
  }
}

// A 3 x 3 image in a 4 x 4 texture: the last level's one texel is the box of
// level 1's four, three of which reach past the image into the pad, which
// counts as zero whatever the halving buffer's memory held before.
TEST_F(D3D9Texture, APaddedMipChainHalvesZeroPastTheImage) {
  TextureGraphs graphs;
  const int graph = graphs.Make(3, 3, [](GraphCreateParam& p) { p.mipLevels = 3; });
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SourceOf(graph)->mipLevels, 3);
  {
    // Blocks of the buffer's size (two 4 x 4 halves of 32-bit pixels) left dirty.
    std::vector<void*> dirty;
    for (int i = 0; i < 64; ++i)
      if (void* block = Memory_Alloc(2 * 4 * 4 * 4, __FILE__, __LINE__)) {
        std::memset(block, 0xFF, 2 * 4 * 4 * 4);
        dirty.push_back(block);
      }
    for (void* block : dirty) Memory_Free(block);
  }
  const Image image = MakeImage(3, 3, [](int, int, int, int) { return 0xFFFFFFFFu; });
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  // Level 1: a white box, two half ones (127) and a quarter one (63).
  const std::vector<uint32_t> last = DrawnLevel(SetOf(graph)->texture, 2, 1, 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0] & 0xFFFFFFu, 0x8F8F8Fu);  // (255 + 2 * 127 + 63) / 4 = 143
}

// Six faces, each with all its levels, reach the staging cube texture and
// from there the graph's.
TEST_F(D3D9Texture, ACubeMapTakesSixFacesWithEveryLevel) {
  TextureGraphs graphs;
  const int graph = graphs.Make(8, 8, [](GraphCreateParam& p) {
    p.cubeMap = 1;
    p.mipLevels = 2;
  });
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SetOf(graph)->texture->GetType(), D3DRTYPE_CUBETEXTURE);
  const auto pixel = [](int face, int level, int x, int y) {
    return 0xFF000000u | Channel(face * 40 + level * 7) << 16 | Channel(x * 20 + 5) << 8 | Channel(y * 30 + 1);
  };
  const Image image = MakeImage(8, 8, pixel, 2, 6);
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  ASSERT_NE(StagingTexture(), nullptr);
  const D3D9SysMemTextureSlot& slot = *StagingTexture();
  ASSERT_EQ(slot.cube, 1);
  EXPECT_EQ(slot.mipCount, 2);
  for (int face = 0; face < 6; ++face)
    for (int level = 0; level < 2; ++level) {
      const int size = 8 >> level;
      ExpectPixels(LockedLevel(slot.texture, face, level), size, size,
                   [&](int x, int y) { return pixel(face, level, x, y); },
                   "face " + std::to_string(face) + " level " + std::to_string(level));
    }
}

// A DXT1 texture takes DXT1 data as stored; a plain image is refused with
// success and writes nothing.
TEST_F(D3D9Texture, ABlockTextureTakesBlocksAsStoredAndRefusesPlainImages) {
  if (Graphics_D3D9_TextureFormatTable[12] != D3DFMT_DXT1) GTEST_SKIP() << "no DXT1 on this device";
  TextureGraphs graphs;
  const int graph = graphs.Make(8, 8, [](GraphCreateParam&) {}, 1);
  ASSERT_GE(graph, 0);
  GraphSourceImage* source = SourceOf(graph);
  ASSERT_EQ(Graphics_D3D9_TextureFormatTable[source->colorFormatIndex], D3DFMT_DXT1);
  // Four blocks, each one colour (every index 0 picks colour 0).
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  std::vector<uint8_t> blocks(32, 0);
  for (int i = 0; i < 4; ++i) std::memcpy(&blocks[i * 8], &colours[i], 2);
  BASEIMAGE block{};
  block.Format.Kind = 1;
  block.Format.BitDepth = 4;
  block.Width = block.Height = 8;
  block.Pixels = blocks.data();
  const GraphicsRect rect = {0, 0, 8, 8};
  ASSERT_EQ(Graphics_D3D9_BltImageToGraph(&rect, 0, 0, graph, &block, nullptr, 0, 0, 0, 0), 0);
  const uint32_t expanded[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  const auto expected = [&](int x, int y) { return expanded[(y / 4) * 2 + x / 4]; };
  ExpectPixels(DrawnLevel(SetOf(graph)->texture, 0, 8, 8), 8, 8, expected, "blocks");

  const size_t from = ReadLog().size();
  const Image plain = MakeImage(8, 8, PixelA);
  EXPECT_EQ(Blt(graph, plain, Whole(plain), 0, 0), 0);
  EXPECT_NE(ReadLog().find("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません", from),
            std::string::npos);
  ExpectPixels(DrawnLevel(SetOf(graph)->texture, 0, 8, 8), 8, 8, expected, "unchanged");

  // What must become plain first: on a texture DXT1-DXT5 unless it holds that
  // kind (BC7 has no decoder, plain pixels need none); without textures every block kind.
  struct Case {
    int texture;  // 0 this DXT1 one, 1 a plain one, 2 none
    int kind, alphaKind;
    int image, alpha;
  };
  const int plainGraph = graphs.Make(8, 8, [](GraphCreateParam&) {});
  GraphSourceImage untextured = *SourceOf(plainGraph);
  untextured.format.usesTextures = 0;
  GraphSourceImage* sources[] = {SourceOf(graph), SourceOf(plainGraph), &untextured};
  for (const Case& c : {Case{0, 1, -1, 0, 9}, Case{0, 0, 1, 0, 0}, Case{0, 3, 5, 1, 1}, Case{0, 6, 2, 0, 1},
                        Case{1, 0, 0, 0, 0}, Case{1, 1, 7, 1, 0}, Case{1, 4, 6, 1, 0}, Case{1, 8, -2, 0, 9},
                        Case{2, 7, 1, 1, 1}, Case{2, 0, 5, 0, 1}}) {
    int image = 9, alpha = 9;
    EXPECT_EQ(Graphics_D3D9_Texture_NeedsConversion(sources[c.texture], c.kind, &image, c.alphaKind, &alpha), 0);
    EXPECT_EQ(image, c.image) << c.texture << " " << c.kind;
    EXPECT_EQ(alpha, c.alpha) << c.texture << " " << c.alphaKind;
  }
}

// Render targets cannot be locked: the image reaches the face surface
// through a surface of the rectangle's size.
TEST_F(D3D9Texture, ARenderTargetTakesTheImageThroughASurface) {
  TextureGraphs graphs;
  const int graph = graphs.Make(20, 12, [](GraphCreateParam& p) { p.drawTarget = 1; });
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SourceOf(graph)->format.drawTarget, 1);
  const Image image = MakeImage(20, 12, PixelB);
  ASSERT_EQ(Blt(graph, image, {3, 2, 13, 9}, 4, 1), 0);
  const GraphSourceTexture& t = SourceOf(graph)->textures[0];
  const auto expected = [](int x, int y) -> uint32_t {
    return x >= 4 && x < 14 && y >= 1 && y < 8 ? PixelB(0, 0, x - 4 + 3, y - 1 + 2) : 0;
  };
  const std::vector<uint32_t> read = d3d9_test::ReadPixels(SetOf(graph)->faces[0], 20, 12);
  // The texture's format may hold no alpha: compare the colour.
  ASSERT_EQ(read.size(), 240u);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(read[y * 20 + x] & 0xFFFFFF, expected(x, y) & 0xFFFFFF) << x << ", " << y;
  EXPECT_GE(t.textureWidth, 20);
  EXPECT_EQ(Graphics_D3D9_SysMem.textures.usedCount + Graphics_D3D9_SysMem.surfaces.usedCount, 0);
}

// With textures of at most 16 pixels a 24 x 20 graph has four; a derived
// graph uploads through its draw pieces into the parent's textures.
TEST_F(D3D9Texture, PiecedAndDerivedGraphsSplitTheImageOverTheirTextures) {
  TextureGraphs graphs;
  const int graph = graphs.Make(24, 20, [](GraphCreateParam& p) {
    p.managed = 1;
    p.maxTextureSize = 16;
  });
  ASSERT_GE(graph, 0);
  GraphSourceImage* source = SourceOf(graph);
  ASSERT_EQ(source->textureCount, 4);
  const Image image = MakeImage(24, 20, PixelA);
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  const Image other = MakeImage(10, 8, PixelB);
  const int derived = graphs.Derive(10, 9, 10, 8, graph);
  ASSERT_GE(derived, 0);
  ASSERT_EQ(Blt(derived, other, Whole(other), 0, 0), 0);
  for (int i = 0; i < source->textureCount; ++i) {
    const GraphSourceTexture& t = source->textures[i];
    const std::vector<uint32_t> read = LockedLevel(Graphics_D3D9_TextureSet(&t)->texture, 0, 0);
    ASSERT_EQ(read.size(), static_cast<size_t>(t.textureWidth * t.textureHeight));
    for (int y = 0; y < t.usedHeight; ++y)
      for (int x = 0; x < t.usedWidth; ++x) {
        const int gx = t.x + x, gy = t.y + y;
        const bool inDerived = gx >= 10 && gx < 20 && gy >= 9 && gy < 17;
        ASSERT_EQ(read[y * t.textureWidth + x], inDerived ? PixelB(0, 0, gx - 10, gy - 9) : PixelA(0, 0, gx, gy))
            << "texture " << i << " at " << gx << ", " << gy;
      }
  }
  // With the own-pieces flag the position is in the source image's space.
  ASSERT_EQ(Blt(derived, other, {0, 0, 2, 2}, 0, 0, 1), 0);
  EXPECT_EQ(LockedLevel(SetOf(graph, 0)->texture, 0, 0)[0], PixelB(0, 0, 0, 0));
}

TEST_F(D3D9Texture, ALoadThreadsUploadRunsItsDeviceCallsOnTheMainThread) {
  TextureGraphs graphs;
  const Image image = MakeImage(16, 8, PixelB);
  const int graph = graphs.Make(16, 8, [](GraphCreateParam& p) { p.mipLevels = 2; });
  ASSERT_GE(graph, 0);
  int result = 1;
  ASSERT_TRUE(load_thread_test::Run([&] { result = Blt(graph, image, Whole(image), 0, 0, 0, 1); }));
  ASSERT_EQ(result, 0);
  ExpectPixels(DrawnLevel(SetOf(graph)->texture, 0, 16, 8), 16, 8,
               [](int x, int y) { return PixelB(0, 0, x, y); }, "from the load thread");
  for (const D3D9SysMemTextureSlot& slot : Graphics_D3D9_SysMem.textures.slots) EXPECT_EQ(slot.lent, 0);
}

TEST_F(D3D9Texture, TheDepthBufferTakesTheUsersSizeAndDepthOrThePowersOfTwoOfTheScreen) {
  struct Case {
    int userWidth, userHeight, userBits;
    int width, height, kind;
  };
  D3D9TextureState& t = Graphics_D3D9_Texture;
  for (const Case& c : {Case{0, 0, 0, 512, 256, 51}, Case{0, 0, 24, 512, 256, 52}, Case{300, 200, 32, 300, 200, 53},
                        Case{300, 0, 16, 512, 256, 51}}) {
    t.userDepthWidth = c.userWidth;
    t.userDepthHeight = c.userHeight;
    t.userDepthBits = c.userBits;
    const size_t from = ReadLog().size();
    ASSERT_EQ(Graphics_D3D9_CreateDepthBuffer(), 0) << ReadLog().substr(from);
    EXPECT_NE(ReadLog().find("Ｚバッファを作成します.... 成功", from), std::string::npos);
    ASSERT_NE(t.depthBuffer, nullptr);
    EXPECT_EQ(t.depthWidth, c.width);
    EXPECT_EQ(t.depthHeight, c.height);
    D3DSURFACE_DESC desc{};
    t.depthBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, static_cast<UINT>(c.width));
    EXPECT_EQ(desc.Height, static_cast<UINT>(c.height));
    EXPECT_EQ(desc.Format, Graphics_D3D9_TextureFormatTable[c.kind]);
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(Device()->GetDepthStencilSurface(&bound), D3D_OK);
    EXPECT_EQ(bound, t.depthBuffer);
    bound->Release();
  }
  t.userDepthWidth = t.userDepthHeight = t.userDepthBits = 0;
}

TEST_F(D3D9Texture, DeviceFormatsHaveTheirLibraryColourFormats) {
  struct Case {
    D3DFORMAT format;
    int bytes, channels, channelBits, isFloat;
    uint32_t red, green, blue, alpha;
  };
  const Case cases[] = {
      {D3DFMT_R8G8B8, 3, 0, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0},
      {D3DFMT_A8R8G8B8, 4, 0, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {D3DFMT_R5G6B5, 2, 0, 0, 0, 0xF800, 0x7E0, 0x1F, 0},
      {D3DFMT_A1R5G5B5, 2, 0, 0, 0, 0x7C00, 0x3E0, 0x1F, 0x8000},
      {D3DFMT_R3G3B2, 1, 0, 0, 0, 0xE0, 0x1C, 0x03, 0},
      {D3DFMT_A8R3G3B2, 2, 0, 0, 0, 0xE0, 0x1C, 0x03, 0xFF00},
      {D3DFMT_A2B10G10R10, 4, 0, 0, 0, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
      {D3DFMT_A2R10G10B10, 4, 0, 0, 0, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
      {D3DFMT_X8B8G8R8, 4, 0, 0, 0, 0xFF, 0xFF00, 0xFF0000, 0},
      {D3DFMT_G16R16, 4, 2, 16, 0, 0, 0, 0, 0},
      {D3DFMT_A16B16G16R16, 8, 4, 16, 0, 0, 0, 0, 0},
      {D3DFMT_L8, 1, 1, 8, 0, 0, 0, 0, 0},
      {D3DFMT_V8U8, 2, 2, 8, 0, 0, 0, 0, 0},
      {D3DFMT_L16, 2, 1, 16, 0, 0, 0, 0, 0},
      {D3DFMT_R16F, 2, 1, 16, 1, 0, 0, 0, 0},
      {D3DFMT_A32B32G32R32F, 16, 4, 32, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ColorFormat* f = Graphics_D3D9_GetColorFormatOfD3DFormat(c.format);
    ASSERT_NE(f, nullptr) << c.format;
    EXPECT_EQ(f->BytesPerPixel, c.bytes) << c.format;
    EXPECT_EQ(f->ChannelCount, c.channels) << c.format;
    EXPECT_EQ(f->ChannelBits, c.channelBits) << c.format;
    EXPECT_EQ(f->IsFloat, c.isFloat) << c.format;
    EXPECT_EQ(f->RedMask, c.red) << c.format;
    EXPECT_EQ(f->GreenMask, c.green) << c.format;
    EXPECT_EQ(f->BlueMask, c.blue) << c.format;
    EXPECT_EQ(f->AlphaMask, c.alpha) << c.format;
  }
  for (D3DFORMAT none : {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_D16, D3DFMT_UNKNOWN, D3DFMT_P8})
    EXPECT_EQ(Graphics_D3D9_GetColorFormatOfD3DFormat(none), nullptr) << none;
}

TEST_F(D3D9Texture, TheMultiSampleSurfaceResolvesIntoTheFace) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(Device()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
            D3D_OK);
  D3D9TextureSet set{};
  set.texture = texture;
  texture->GetSurfaceLevel(0, &set.faces[0]);
  set.multiSample = d3d9_test::MakeRenderTarget(8, 8, D3DFMT_X8R8G8B8);
  ASSERT_NE(set.multiSample, nullptr);
  Device()->ColorFill(set.multiSample, nullptr, 0xFF336699);
  Device()->ColorFill(set.faces[0], nullptr, 0);
  EXPECT_EQ(Graphics_D3D9_Texture_ResolveMultiSample(&set, 0), 0);
  EXPECT_EQ(Graphics_D3D9_Texture_ResolveMultiSample(&set, 1), -1) << "a plain texture has one face";
  ExpectPixels(d3d9_test::ReadPixels(set.faces[0], 8, 8), 8, 8, [](int, int) { return 0xFF336699u; }, "resolved");
  set.multiSample->Release();
  set.faces[0]->Release();
  texture->Release();
}

TEST_F(D3D9Texture, AResetMakesTheStagingObjectsAndTheGraphTexturesAnew) {
  TextureGraphs graphs;
  const int graph = graphs.Make(16, 16, [](GraphCreateParam&) {});
  ASSERT_GE(graph, 0);
  const int slot = Graphics_D3D9_GetSysMemSurface(4, 4, D3DFMT_X8R8G8B8, 0);
  ASSERT_GE(slot, 0);
  Graphics_D3D9_SysMem_ReleaseObjects();
  Graphics_Hardware_ReleaseSourceTexture_Platform(SourceOf(graph));
  ASSERT_EQ(SetOf(graph)->texture, nullptr);
  EXPECT_EQ(Graphics_D3D9_RecreateDeviceObjects(), 0);
  EXPECT_NE(Graphics_D3D9_SysMem.surfaces.slots[slot].surface, nullptr);
  ASSERT_NE(SetOf(graph)->texture, nullptr);
  const Image image = MakeImage(16, 16, PixelA);
  ASSERT_EQ(Blt(graph, image, Whole(image), 0, 0), 0);
  ExpectPixels(DrawnLevel(SetOf(graph)->texture, 0, 16, 16), 16, 16, [](int x, int y) { return PixelA(0, 0, x, y); },
               "after the reset");
}

// The draw screen cleared to the background colour: a render-target graph,
// else the sub back buffer, else the back buffer; a rectangle alone when
// given; the viewport ends as the draw area.
TEST_F(D3D9Texture, ClearingTheDrawScreenFillsItsTargetWithTheBackgroundColour) {
  TextureGraphs graphs;
  const int graph = graphs.Make(16, 8, [](GraphCreateParam& p) { p.drawTarget = 1; });
  ASSERT_GE(graph, 0);
  GraphicsDrawState& core = Graphics_DrawState;
  const GraphicsDrawState saved = core;
  IDirect3DSurface9* subBackBuffer = d3d9_test::MakeRenderTarget(32, 24, D3DFMT_X8R8G8B8);
  ASSERT_NE(subBackBuffer, nullptr);
  const auto colour = [&](int r, int g, int b) {
    core.backgroundColor[0] = r;
    core.backgroundColor[1] = g;
    core.backgroundColor[2] = b;
    core.backgroundColor[3] = 255;
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  };
  core.drawArea = {2, 1, 12, 7};
  core.renderTargets[0] = graph;
  core.renderTargetSurfaces[0] = 0;
  const uint32_t first = colour(10, 20, 30);
  ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
  const uint32_t second = colour(200, 100, 50);
  const GraphicsRect part = {3, 2, 9, 5};
  ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(&part), 0);
  const std::vector<uint32_t> read = d3d9_test::ReadPixels(SetOf(graph)->faces[0], 16, 8);
  ASSERT_EQ(read.size(), 128u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 3 && x < 9 && y >= 2 && y < 5;
      ASSERT_EQ(read[y * 16 + x] & 0xFFFFFF, (inside ? second : first) & 0xFFFFFF) << x << ", " << y;
    }
  D3DVIEWPORT9 viewport{};
  ASSERT_EQ(Device()->GetViewport(&viewport), D3D_OK);
  EXPECT_EQ(viewport.X, 2u);
  EXPECT_EQ(viewport.Y, 1u);
  EXPECT_EQ(viewport.Width, 10u);
  EXPECT_EQ(viewport.Height, 6u);

  core.renderTargets[0] = -2;
  Graphics_D3D9_SubBackBuffer.surface = subBackBuffer;
  const uint32_t third = colour(0, 255, 128);
  ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
  ExpectPixels(d3d9_test::ReadPixels(subBackBuffer, 32, 24), 32, 24, [&](int, int) { return third; }, "sub back buffer");
  Graphics_D3D9_SubBackBuffer.surface = nullptr;
  const uint32_t fourth = colour(64, 0, 192);
  ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
  ExpectPixels(d3d9_test::ReadPixels(Graphics_D3D9_Objects.backBuffer, 320, 240), 320, 240,
               [&](int, int) { return fourth; }, "back buffer");
  subBackBuffer->Release();
  core = saved;
}
