// Block-compressed images loaded into graphs on each renderer (software,
// Direct3D 9, Direct3D 11) and drawn back: the same pictures everywhere,
// whether the back end keeps the blocks or the upload decodes them first;
// the back ends' answers to which blocks need decoding; the kept reload
// copy of a block image, from which a restore draws the picture again.
#include "Graphics/GraphicsLoad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Graphics/GraphicsHandle.h"
#include "Image/BaseImageBlocks.h"
#include "Support/ImageTestSupport.h"
#include "Support/RendererSheet.h"

namespace {

constexpr uint32_t kGrey = 0x808080;

// A DDS file of one level: FourCC "DXTn", or "DX10" with a DXGI format.
std::vector<uint8_t> DdsFile(int kind, int width, int height, const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> file(128 + (kind >= 6 ? 20 : 0));
  const auto put = [&file](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
  std::memcpy(file.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x1007);
  put(12, static_cast<uint32_t>(height));
  put(16, static_cast<uint32_t>(width));
  put(76, 32);
  put(80, 4);
  const char fourCC[5] = {'D', 'X', kind >= 6 ? '1' : 'T', kind >= 6 ? '0' : static_cast<char>('0' + kind), 0};
  std::memcpy(&file[84], fourCC, 4);
  put(108, 0x1000);
  if (kind >= 6) {
    put(128, kind == 6 ? 98 : 99);
    put(132, 3);  // a 2D texture
    put(140, 1);  // one element
  }
  file.insert(file.end(), blocks.begin(), blocks.end());
  return file;
}

// Blocks of one colour each: DXT2 and DXT4 opaque red; every index 0.
std::vector<uint8_t> RedBlocks(int kind, int width, int height) {
  std::vector<uint8_t> block(16, 0);
  if (kind == 2) std::memset(block.data(), 0xFF, 8);
  if (kind == 4) block[0] = block[1] = 0xFF;
  block[8] = 0x00, block[9] = 0xF8, block[10] = 0x00, block[11] = 0xF8;
  std::vector<uint8_t> blocks;
  for (int i = 0; i < (width / 4) * (height / 4); ++i) blocks.insert(blocks.end(), block.begin(), block.end());
  return blocks;
}

// BC7 mode 6 blocks of constant colour: endpoint 0 (7 bits a channel and a
// p-bit of 0) with every index 0, so each texel is (2r, 2g, 2b, 2a).
std::vector<uint8_t> Bc7Block(int r, int g, int b, int a) {
  std::vector<uint8_t> block(16, 0);
  int at = 0;
  const auto bits = [&](int value, int count) {
    for (int i = 0; i < count; ++i, ++at)
      if (value >> i & 1) block[at / 8] |= static_cast<uint8_t>(1 << (at % 8));
  };
  bits(1 << 6, 7);
  for (int v : {r, r, g, g, b, b, a, a}) bits(v, 7);
  return block;
}

// The library started on a renderer for the life of the record, also
// when a check ends the case early.
struct Running {
  explicit Running(int selector) { renderer_sheet::StartLibrary(selector); }
  ~Running() { Library_Terminate(); }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

struct Picture {
  std::string what;
  int width, height;
  std::vector<uint8_t> file;
  image_test::Rgba expected;  // R, G, B, A as decoded
};

image_test::Rgba Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  image_test::Rgba picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) picture.pixels.insert(picture.pixels.end(), {r, g, b, a});
  return picture;
}

std::vector<Picture> BlockPictures() {
  std::vector<Picture> pictures;
  // Random blocks (both DXT1 modes, every alpha table, premultiplied colours)
  // and what they decode to, from the fixture writer's own decoder.
  for (int kind = 1; kind <= 5; ++kind) {
    const std::string name = "dds_dxt" + std::to_string(kind) + ".dds";
    pictures.push_back({name, 13, 10, image_test::Fixture(name), image_test::Expected(name)});
  }
  for (int kind : {2, 4}) {
    pictures.push_back({"red DXT" + std::to_string(kind), 64, 64, DdsFile(kind, 64, 64, RedBlocks(kind, 64, 64)),
                        Solid(64, 64, 255, 0, 0, 255)});
  }
  return pictures;
}

// The graph over grey on a drawable graph, copied and blended by its alpha,
// as 0x00RRGGBB.
struct Drawn {
  std::vector<uint32_t> copied, blended;
  // A Direct3D 9 texture of DXT2 or DXT4 keeps the premultiplied colours.
  bool premultipliedAsStored = false;
};

Drawn Draw(int graph, int width, int height) {
  Drawn drawn;
  const int target = CreateDrawableGraph(width, height, 0);
  EXPECT_GE(target, 0);
  for (auto* pixels : {&drawn.copied, &drawn.blended}) {
    EXPECT_EQ(SetActiveDrawScreen(target), 0);
    SetBlendModeAndParam(0, 255);
    DrawFilledRectangleShape(0, 0, width, height, kGrey);
    const bool blend = pixels == &drawn.blended;
    SetBlendModeAndParam(blend ? 1 : 0, 255);
    EXPECT_EQ(DrawGraphAt(0, 0, graph, blend ? 1 : 0), 0);
    SetBlendModeAndParam(0, 255);
    *pixels = d3d11_library_test::ReadDrawScreen(width, height);
  }
  SetActiveDrawScreen(-2);
  DeleteGraphHandle(target);
  return drawn;
}

std::vector<uint32_t> ColourOf(const image_test::Rgba& picture) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
    colours.push_back(static_cast<uint32_t>(picture.pixels[i]) << 16 | picture.pixels[i + 1] << 8 |
                      picture.pixels[i + 2]);
  return colours;
}

// The pictures loaded from their files and drawn on the renderer of `selector`.
std::vector<Drawn> DrawOn(int selector, const std::vector<Picture>& pictures) {
  const Running running(selector);
  std::vector<Drawn> drawn;
  for (const Picture& p : pictures) {
    const int graph = CreateGraphFromMemImage(p.file.data(), p.file.size(), nullptr, 0, 1, 0);
    EXPECT_GE(graph, 0) << p.what;
    if (graph < 0) {
      drawn.emplace_back();
      continue;
    }
    drawn.push_back(Draw(graph, p.width, p.height));
    if (selector == 1) {
      const D3DFORMAT format =
          Graphics_D3D9_TextureFormatTable[Graphics_Image_GetGraphEntry(graph, 0)->source->colorFormatIndex];
      drawn.back().premultipliedAsStored = format == D3DFMT_DXT2 || format == D3DFMT_DXT4;
    }
    DeleteGraphHandle(graph);
  }
  return drawn;
}

// The colours of a DXT2 or DXT4 file's blocks not divided by their alpha:
// the file read as DXT3 or DXT5.
std::vector<uint32_t> StoredColours(std::vector<uint8_t> file) {
  file[87] = static_cast<uint8_t>(file[87] + 1);
  BASEIMAGE image;
  if (image_test::Decode(file, &image) != 0 || BaseImage_ConvertToPlainFormat(&image, 1) != 0) return {};
  const std::vector<uint32_t> colours = ColourOf(image_test::ToRgba(image));
  BaseImage_Release(&image);
  return colours;
}

}  // namespace

// DXT2 and DXT4 have no texture format on Direct3D 11: decoded on upload;
// the others go as stored, the device's decoder within a step of ours.
// Direct3D 9 has all five: its DXT2 and DXT4 show the colours as stored.
TEST(GraphicsLoadBlocks, EveryRendererDrawsTheSamePictures) {
  const std::vector<Picture> pictures = BlockPictures();
  const std::vector<Drawn> software = DrawOn(0, pictures);
  ASSERT_EQ(software.size(), pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i].what);
    EXPECT_EQ(software[i].copied, ColourOf(pictures[i].expected));
  }
  for (int selector : {1, 2}) {
    const std::vector<Drawn> device = DrawOn(selector, pictures);
    ASSERT_EQ(device.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(pictures[i].what + " on selector " + std::to_string(selector));
      const int width = pictures[i].width;
      ASSERT_EQ(device[i].copied.size(), software[i].copied.size());
      std::string where;
      if (device[i].premultipliedAsStored) {
        // As stored: the colours of the same blocks read as DXT3 or DXT5.
        EXPECT_LE(d3d11_test::MaxChannelDifference(device[i].copied, StoredColours(pictures[i].file), width, &where),
                  2)
            << where;
        continue;
      }
      EXPECT_LE(d3d11_test::MaxChannelDifference(device[i].copied, software[i].copied, width, &where), 2) << where;
      EXPECT_LE(d3d11_test::MaxChannelDifference(device[i].blended, software[i].blended, width, &where), 3) << where;
    }
  }
}

// Blocks reloaded into a graph of plain pixels are decoded on the way in,
// on every renderer.
TEST(GraphicsLoadBlocks, BlocksIntoAPlainGraphAreDecoded) {
  const std::vector<Picture> pictures = BlockPictures();
  for (int selector : {0, 1, 2}) {
    const Running running(selector);
    for (size_t i = 0; i < 5; ++i) {
      const Picture& p = pictures[i];
      SCOPED_TRACE(p.what + " on selector " + std::to_string(selector));
      const int graph = d3d11_library_test::MakeGraph(p.width, p.height, [](int, int) { return 0xFF000000u; });
      ASSERT_GE(graph, 0);
      ASSERT_EQ(RecreateGraphFromMemImage(p.file.data(), p.file.size(), graph, nullptr, 0, 1, 0), 0);
      std::string where;
      EXPECT_EQ(d3d11_test::MaxChannelDifference(Draw(graph, p.width, p.height).copied, ColourOf(p.expected),
                                                 p.width, &where),
                0)
          << where;
      DeleteGraphHandle(graph);
    }
  }
}

// Direct3D 11 keeps BC7 blocks as stored; the software renderer, which has
// no decoder for them, refuses the image.
TEST(GraphicsLoadBlocks, Direct3D11KeepsBc7Blocks) {
  const int colours[4][4] = {{127, 0, 32, 127}, {0, 100, 20, 127}, {64, 64, 127, 127}, {10, 120, 90, 127}};
  std::vector<uint8_t> blocks;
  for (const auto& c : colours) {
    const std::vector<uint8_t> block = Bc7Block(c[0], c[1], c[2], c[3]);
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  const std::vector<uint8_t> file = DdsFile(6, 8, 8, blocks);
  Drawn drawn;
  {
    const Running running(2);
    if (Graphics_D3D11_TextureFormatTable[17] != DXGI_FORMAT_BC7_UNORM) GTEST_SKIP() << "no BC7 textures here";
    const int graph = CreateGraphFromMemImage(file.data(), file.size(), nullptr, 0, 1, 0);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(Graphics_D3D11_TextureFormatTable[Graphics_Image_GetGraphEntry(graph, 0)->source->colorFormatIndex],
              DXGI_FORMAT_BC7_UNORM);
    drawn = Draw(graph, 8, 8);
  }
  ASSERT_EQ(drawn.copied.size(), 64u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int* c = colours[(y / 4) * 2 + x / 4];
      EXPECT_EQ(drawn.copied[y * 8 + x], static_cast<uint32_t>(2 * c[0] << 16 | 2 * c[1] << 8 | 2 * c[2]))
          << x << ", " << y;
    }
  const Running software(0);
  EXPECT_EQ(CreateGraphFromMemImage(file.data(), file.size(), nullptr, 0, 1, 0), -1);
}

// Which block kinds a graph's textures take as stored: Direct3D 11 its own
// BC format's kind, never DXT2 or DXT4; Direct3D 9 its own DXT kind, and
// BC7, which it has no decoder for, is never decoded. Plain pixels need
// nothing; the software dispatcher leaves the flags alone.
TEST(GraphicsLoadBlocks, TheBackEndsSayWhichBlocksNeedDecoding) {
  struct Case {
    int selector, graphKind, kind, alphaKind, image, alpha;
  };
  const Case cases[] = {
      {2, 1, 1, -1, 0, 7}, {2, 1, 2, 4, 1, 1}, {2, 1, 3, 0, 1, 0}, {2, 1, 6, 1, 1, 0},
      {2, 2, 2, 1, 1, 1},  {2, 2, 0, 7, 0, 1}, {1, 1, 1, 5, 0, 1}, {1, 1, 6, 0, 0, 0},
      {1, 2, 3, 5, 1, 1},  {1, 2, 7, -1, 0, 7}, {0, 1, 1, 1, 7, 7},
  };
  for (int selector : {0, 1, 2}) {
    const Running running(selector);
    for (const Case& c : cases) {
      if (c.selector != selector) continue;
      SCOPED_TRACE("selector " + std::to_string(selector) + ", graph of kind " + std::to_string(c.graphKind) +
                   ", kinds " + std::to_string(c.kind) + " and " + std::to_string(c.alphaKind));
      const std::vector<uint8_t> file = DdsFile(c.graphKind, 8, 8, RedBlocks(c.graphKind, 8, 8));
      const int graph = CreateGraphFromMemImage(file.data(), file.size(), nullptr, 0, 1, 0);
      ASSERT_GE(graph, 0);
      GraphSourceImage* source = Graphics_Image_GetGraphEntry(graph, 0)->source;
      // A graph keeps its blocks where the device has the format.
      const int index = source->colorFormatIndex;
      const bool native =
          (selector == 2 && Graphics_D3D11_TextureFormatTable[index] == DXGI_FORMAT_BC1_UNORM) ||
          (selector == 1 && (Graphics_D3D9_TextureFormatTable[index] == D3DFMT_DXT1 ||
                             Graphics_D3D9_TextureFormatTable[index] == D3DFMT_DXT2));
      if (c.graphKind == 1 && selector != 0 && !native) {
        DeleteGraphHandle(graph);
        continue;
      }
      int image = 7, alpha = 7;
      EXPECT_EQ(Graphics_Hardware_CheckCompressedUpload_Platform(source, c.kind, &image, c.alphaKind, &alpha), 0);
      EXPECT_EQ(image, c.image);
      EXPECT_EQ(alpha, c.alpha);
      if (c.graphKind == 2 && selector != 0) {
        // Its own kind as stored on a DXT2 texture, decoded on any other.
        EXPECT_EQ(Graphics_Hardware_CheckCompressedUpload_Platform(source, 2, &image, -1, nullptr), 0);
        EXPECT_EQ(image, native ? 0 : 1);
      }
      DeleteGraphHandle(graph);
    }
  }
}

// A graph made from a block BASEIMAGE keeps a copy of every block; after
// the caller freed its image, a restore draws the picture from the copy.
TEST(GraphicsLoadBlocks, AKeptBlockImageRestoresThePicture) {
  const Running running(0);
  const Picture picture = BlockPictures()[4];  // DXT5, 13 x 10
  BASEIMAGE image;
  ASSERT_EQ(image_test::Decode(picture.file, &image), 0);
  ASSERT_EQ(image.Format.Kind, ColorFormatKindDXT5);
  const int graph = Graphics_Image_LoadGraphFromBaseImage(&image, nullptr, 1, 0);
  ASSERT_GE(graph, 0);
  const GraphReloadSource* reload = Graphics_Image_GetGraphEntry(graph, 0)->reloadSource;
  ASSERT_NE(reload, nullptr);
  ASSERT_NE(reload->colorImage, nullptr);
  const size_t bytes = 4 * 3 * 16;  // 4 x 3 blocks of 16 bytes
  ASSERT_EQ(BaseImage_StoredBytes(reload->colorImage), bytes);
  EXPECT_EQ(std::memcmp(reload->colorImage->Pixels, image.Pixels, bytes), 0);
  BaseImage_Release(&image);
  // Grey over it, then the restore.
  BASEIMAGE grey;
  ASSERT_EQ(BaseImage_CreateXRGB8(13, 10, &grey), 0);
  BaseImage_Fill(&grey, 0x80, 0x80, 0x80, 255);
  const GraphicsRect whole = {0, 0, 13, 10};
  ASSERT_EQ(BltBitmapOrBaseImageRectToGraph(nullptr, nullptr, nullptr, 0, &grey, nullptr, &whole, 0, 0, graph), 0);
  BaseImage_Release(&grey);
  EXPECT_EQ(Draw(graph, 13, 10).copied, std::vector<uint32_t>(130, kGrey));
  ASSERT_EQ(Graphics_Image_RestoreAllGraphs(), 0);
  EXPECT_EQ(Draw(graph, 13, 10).copied, ColourOf(picture.expected));
}
