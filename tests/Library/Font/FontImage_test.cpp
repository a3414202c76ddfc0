// Fonts made from font-data images, images that lie or are cut short, and
// the built-in font that stands in when no system face can be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/FontTestSupport.h"
#include "Support/TestSupport.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Font/FontImage.h"
#include "Windows/Window.h"

namespace {

// Builds font images byte by byte in memory, loads them through the font library and checks the
// glyphs, widths and handle counts that come out. MakeImage turns an ImageLayout into a header, an
// LZ-packed block of face data and glyph records, and the pixel data; FromImage makes a font
// handle from the result. The tests then draw on canvases or measure text, and the damaged images
// start as copies of a good one. The last test makes the library rebuild its default font while
// system faces are refused, so it changes global state and has to put the window flag back.
const test_support::Watchdog g_watchdog;
::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

using Bytes = std::vector<uint8_t>;

// memcpy lets a field sit at any byte offset, aligned or not, and stores it in the machine's own
// byte order. The caller must leave 2 bytes from `at` inside the vector.
void Put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The library's LZ form with literals only (the escape byte doubled).
Bytes Lz(const Bytes& data) {
  // Any value would do as the escape, since a data byte equal to it is written twice. The data
  // {0x10, 0xA5} becomes the 9-byte head plus 10 A5 A5, 12 bytes in all, with sizes 2 and 12 in
  // the head.
  const uint8_t escape = 0xA5;
  Bytes out(9);
  for (uint8_t b : data) {
    out.push_back(b);
    if (b == escape) out.push_back(escape);
  }
  // The sizes go in last because the second one counts the head and the doubled escapes, which are
  // known only after the loop.
  Put32(out, 0, static_cast<uint32_t>(data.size()));
  Put32(out, 4, static_cast<uint32_t>(out.size()));
  out[8] = escape;
  return out;
}

// One glyph record with its pixels. An honest record has pitch * height bytes in `pixels`: 'A' in
// Checkers has pitch 1 and height 8, so 8 bytes. With pixel format 0 a row holds one bit per
// pixel, the highest bit leftmost.
struct Glyph {
  uint32_t code;
  int16_t x, y, advance;
  uint16_t width, height;
  uint32_t pitch;
  Bytes pixels;
  bool packed = false;
};

// What MakeImage needs for one image. Kerning pairs go with version 1 only, because MakeImage
// places them at the version 1 offset and writes no pair count for version 0.
struct ImageLayout {
  uint32_t version = 1;
  uint8_t pixelFormat = 0;
  std::vector<Glyph> glyphs;
  std::vector<FontKerningPair> kerning;
};

Bytes MakeImage(const ImageLayout& layout) {
  // Version 0 lacks 44 bytes of the header, so what follows the metrics moves down by that much.
  // The glyph records start at 388 in the unpacked block for version 1 and at 344 for version 0.
  const size_t gap = layout.version == 0 ? 44 : 0;
  const size_t n = layout.glyphs.size(), k = layout.kerning.size();
  // Offsets are written as places in the whole header less 24, since the first 24 bytes stay
  // unpacked and are built separately below. The block starts as zeros, so a field that isn't
  // written reads as 0.
  Bytes block(412 - 24 - gap + 32 * n + 16 * k, 0);
  const char16_t name[] = u"TestFace";
  std::memcpy(&block[0], name, sizeof name);
  const uint16_t metrics[] = {6, 16, 18, 0, 0, 16, 7, 0xFFFF, 14};  // thickness .. base line (italic byte = 0)
  Put16(block, 280 - 24, metrics[0]);
  Put16(block, 282 - 24, metrics[1]);
  Put16(block, 284 - 24, metrics[2]);
  Put16(block, 286 - 24, metrics[3]);
  Put16(block, 290 - 24, metrics[5]);
  Put16(block, 292 - 24, metrics[6]);
  Put16(block, 294 - 24, metrics[7]);
  Put16(block, 296 - 24, metrics[8]);
  // In version 0 offset 276 of the block is where the pixel format goes, so a pair count written
  // there would clash with it.
  if (!gap) Put32(block, 300 - 24, static_cast<uint32_t>(k));
  block[344 - 24 - gap] = layout.pixelFormat;
  Bytes data;
  uint32_t decode = 0;
  for (size_t i = 0; i < n; ++i) {
    const Glyph& g = layout.glyphs[i];
    const size_t r = 412 - 24 - gap + 32 * i;
    Put32(block, r, g.code);
    block[r + 4] = g.packed;
    Put16(block, r + 6, static_cast<uint16_t>(g.x));
    Put16(block, r + 8, static_cast<uint16_t>(g.y));
    Put16(block, r + 10, static_cast<uint16_t>(g.advance));
    Put16(block, r + 12, g.width);
    Put16(block, r + 14, g.height);
    // The offset counts from the start of the pixel data, so it has to be taken before this
    // glyph's bytes are appended. The three Checkers glyphs get 0, 8 and 12.
    Put32(block, r + 16, static_cast<uint32_t>(data.size()));
    Put32(block, r + 20, g.pitch);
    const Bytes stored = g.packed ? Lz(g.pixels) : g.pixels;
    data.insert(data.end(), stored.begin(), stored.end());
    // Holds the unpacked size of the largest glyph, packed or not: 8 for Checkers.
    decode = std::max(decode, static_cast<uint32_t>(g.pixels.size()));
  }
  for (size_t i = 0; i < k; ++i) std::memcpy(&block[412 - 24 + 32 * n + 16 * i], &layout.kerning[i], 16);
  const Bytes packed = Lz(block);
  Bytes image(24);
  std::memcpy(&image[0], "FNTF", 4);
  Put32(image, 4, layout.version);
  // Where the pixel data begins. For Checkers the block is 388 + 3 * 32 = 484 bytes, 493 once
  // packed, so the field holds 517 and the whole image is 533 bytes.
  Put32(image, 8, static_cast<uint32_t>(24 + packed.size()));
  Put32(image, 12, decode);
  Put32(image, 16, static_cast<uint32_t>(n));
  uint32_t high = 0;
  // Counts the codes that don't fit 16 bits; Checkers has one, 0x20001.
  for (const Glyph& g : layout.glyphs) high += g.code > 0xFFFF;
  Put32(image, 20, high);
  image.insert(image.end(), packed.begin(), packed.end());
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

// An 8 x 8 checkerboard 'A', a solid 'B' and a glyph above U+FFFF.
ImageLayout Checkers(uint32_t version = 1) {
  ImageLayout layout;
  layout.version = version;
  // 0xAA and 0x55 are alternating bits, shifted by one pixel from row to row. The offset 1, 2
  // moves the glyph away from the pen position, so a draw that ignored it would fail.
  Glyph a{'A', 1, 2, 10, 8, 8, 1, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
  Glyph b{'B', 0, 0, 9, 4, 4, 1, {0xF0, 0xF0, 0xF0, 0xF0}};
  Glyph high{0x20001, 0, 0, 12, 4, 4, 1, {0xF0, 0x90, 0x90, 0xF0}};
  layout.glyphs = {a, b, high};
  return layout;
}

int FontCount() { return Handle_State.managers[HandleType_Font].count; }

// Returns the handle, or -1 when the image is refused. Callers keep the image in a named vector
// while the font lives, so its bytes stay in place through the draws.
int FromImage(const Bytes& image, int edge = 0) {
  FontLoadParams params{};
  return Font_CreateHandleFromImage(&params, image.data(), static_cast<int>(image.size()), edge, -1, 0);
}

TEST(FontImage, GlyphsOfAnImageDraw) {
  const Bytes image = MakeImage(Checkers());
  const int font = FromImage(image);
  ASSERT_GE(font, 0);
  wchar_t name[256];
  int size, type;
  Font_GetState(name, &size, nullptr, font, &type, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::wstring(name), L"TestFace");
  EXPECT_EQ(size, 16);
  EXPECT_EQ(type, FONTTYPE_NORMAL);
  font_test::Canvas canvas(40, 20);
  // The pen at 3, 4 plus the glyph's offset 1, 2 puts the top left pixel at 4, 6.
  Font_DrawStringWithHandle(3, 4, "A", 0xFFFFFF, font, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.At(4 + x, 6 + y), (x + y) % 2 ? 0u : 0xFFFFFFu) << x << "," << y;
  // Half of the 64 pixels are lit. Counting over the whole canvas also proves that nothing landed
  // outside the square.
  EXPECT_EQ(canvas.CountInk(), 32);
  // Above U+FFFF through the high-code list; a code without a record advances by the spacing only.
  EXPECT_EQ(Font_GetNStringWidthW(L"AB\xD840\xDC01", 0, -1, font, 0), 31);
  // Set after the first width check, whose 31 is 10 + 9 + 12 with no spacing. The surrogate pair
  // there is U+20001.
  Font_SetSpace(2, font);
  EXPECT_EQ(Font_GetNStringWidthW(L"AZ", 0, -1, font, 0), 10 + 2 + 2);
  Handle_Delete(font);
}

TEST(FontImage, VersionZeroReadsLikeVersionOneWithoutKerning) {
  ImageLayout one = Checkers(1), zero = Checkers(0);
  one.kerning = {{'A', 'B', -3, 0}};
  const Bytes a = MakeImage(one), b = MakeImage(zero);
  const int f1 = FromImage(a), f0 = FromImage(b);
  ASSERT_GE(f1, 0);
  ASSERT_GE(f0, 0);
  EXPECT_EQ(Font_GetNStringWidthW(L"AB", 0, -1, f1, 0), 10 + 9 - 3);
  EXPECT_EQ(Font_GetNStringWidthW(L"AB", 0, -1, f0, 0), 10 + 9);
  font_test::Canvas c1(40, 20), c0(40, 20);
  SetActiveDrawScreen(c1.graph);
  // "BA" has no kerning pair, so both versions must give the same picture; "AB" would differ by
  // the 3 pixels.
  Font_DrawStringWithHandle(0, 0, "BA", 0xFFFFFF, f1, 0, 0);
  SetActiveDrawScreen(c0.graph);
  Font_DrawStringWithHandle(0, 0, "BA", 0xFFFFFF, f0, 0, 0);
  EXPECT_TRUE(c1.Rgb() == c0.Rgb());
  Handle_Delete(f1);
  Handle_Delete(f0);
}

TEST(FontImage, PixelFormatsChooseTheType) {
  struct Case {
    uint8_t format;
    int edge, type;
  };
  for (const Case& c : {Case{0, 0, FONTTYPE_NORMAL}, Case{0, 1, FONTTYPE_EDGE}, Case{1, 0, FONTTYPE_ANTIALIASING_4X4},
                        Case{1, 2, FONTTYPE_ANTIALIASING_EDGE_4X4}, Case{2, 0, FONTTYPE_ANTIALIASING_8X8},
                        Case{2, 1, FONTTYPE_ANTIALIASING_EDGE_8X8}}) {
    ImageLayout layout;
    layout.pixelFormat = c.format;
    // The same eight bytes serve all three formats, since a pitch of 4 leaves room for a whole
    // byte per pixel.
    Glyph g{'A', 0, 0, 6, 4, 2, 4, {0xFF, 0x80, 0x40, 0x00, 0x11, 0x22, 0x33, 0x44}};
    layout.glyphs = {g};
    const Bytes image = MakeImage(layout);
    const int font = FromImage(image, c.edge);
    ASSERT_GE(font, 0);
    int type;
    Font_GetState(nullptr, nullptr, nullptr, font, &type, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, c.type);
    font_test::Canvas canvas(20, 20);
    Font_DrawStringWithHandle(2, 2, "A", 0xFFFFFF, font, 0xFF0000, 0);
    EXPECT_GT(canvas.CountInk(), 0) << int(c.format);
    Handle_Delete(font);
  }
}

TEST(FontImage, PackedGlyphsDrawAsStored) {
  ImageLayout plain = Checkers(), packed = Checkers();
  for (Glyph& g : packed.glyphs) g.packed = true;
  const Bytes a = MakeImage(plain), b = MakeImage(packed);
  const int fa = FromImage(a), fb = FromImage(b);
  font_test::Canvas ca(40, 20), cb(40, 20);
  SetActiveDrawScreen(ca.graph);
  Font_DrawStringWithHandle(0, 0, "AB", 0xFFFFFF, fa, 0, 0);
  SetActiveDrawScreen(cb.graph);
  Font_DrawStringWithHandle(0, 0, "AB", 0xFFFFFF, fb, 0, 0);
  // 'A' has 32 lit pixels and 'B' 16, 48 together. Without this check two blank canvases would
  // compare equal.
  EXPECT_GT(ca.CountInk(), 40);
  EXPECT_TRUE(ca.Rgb() == cb.Rgb());
  Handle_Delete(fa);
  Handle_Delete(fb);
}

TEST(FontImage, BadImagesAreRefusedAndLeaveNoHandle) {
  const Bytes good = MakeImage(Checkers());
  const int before = FontCount();
  std::vector<Bytes> bad;
  Bytes b = good;
  Put32(b, 4, 2);  // version 2
  bad.push_back(b);
  b = good;
  b[0] = 'X';
  bad.push_back(b);
  b = good;
  Put32(b, 16, 100000);  // more records than the header holds
  bad.push_back(b);
  b = good;
  // One byte past the end of the image, so no glyph data could begin there.
  Put32(b, 8, static_cast<uint32_t>(good.size() + 1));  // pixel data beyond the image
  bad.push_back(b);
  b = good;
  // Offset 24 is the first field of the packed block, its unpacked size.
  Put32(b, 24, 0x7FFFFFFF);  // header block claims a huge unpacked size
  bad.push_back(b);
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(FromImage(bad[i]), -1) << i;
  EXPECT_EQ(FontCount(), before);
  // Every cut: refused, or a font whose glyphs outside the image are skipped.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // A vector of exactly the cut length. At cut 0 it is empty and data() may be null; from cut
    // 517 on the header is whole and only pixel bytes are lost.
    const Bytes part(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    const int font = FromImage(part);
    if (font >= 0) {
      EXPECT_GE(Font_GetStringWidthWithHandle("AB", -1, font, 0), 0);
      Handle_Delete(font);
    }
  }
  EXPECT_EQ(FontCount(), before);
  // A record whose pixels lie outside the data draws nothing and advances by the spacing.
  ImageLayout lying = Checkers();
  // 4000 bytes a row over 8 rows is 32000, far more than the 16 bytes of pixel data. The other
  // records stay good, so the font still loads and 'B' gives its 9.
  lying.glyphs[0].pitch = 4000;
  const Bytes image = MakeImage(lying);
  const int font = FromImage(image);
  ASSERT_GE(font, 0);
  EXPECT_EQ(Font_GetNStringWidthW(L"AB", 0, -1, font, 0), 9);
  Handle_Delete(font);
}

// The built-in font: the default font when no face can be opened.
TEST(FontBuiltIn, StandsInAndSurvivesRecreation) {
  WindowState.windowDestroyed = 1;  // system faces are refused from here on
  int charSet;
  Font_GetState(nullptr, nullptr, nullptr, Font_DefaultHandle, nullptr, &charSet, nullptr, nullptr);
  // The name stays empty, so it's the changed char set that forces the default font to be rebuilt
  // while faces are refused.
  Font_SetDefaultNameW(L"", charSet == 1 ? 7 : 1);
  WindowState.windowDestroyed = 0;
  wchar_t name[256];
  int size, type;
  ASSERT_EQ(Font_GetState(name, &size, nullptr, Font_DefaultHandle, &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::wstring(name), L"ＭＳ ゴシック");
  EXPECT_EQ(size, 16);
  EXPECT_EQ(type, FONTTYPE_NORMAL);
  EXPECT_EQ(Font_GetStringWidth("ABC", -1, 0), 24);
  // The literal is split so that 'B' isn't read as a third hex digit of the escape. The 16 is 8
  // each for A and B; the accented letter adds nothing.
  EXPECT_EQ(Font_GetNStringWidthW(L"A\xE9" L"B", 0, -1, Font_DefaultHandle, 0), 16);
  Font_DumpAll();
  char dump[160];
  std::snprintf(dump, sizeof dump, "IsFontFile:true  FontName:%s FontType:FONTTYPE_NORMAL Size:16 Thickness:6 Height:18",
                u8"ＭＳ ゴシック");
  EXPECT_GE(font_test::CountInLog(dump), 1);

  const auto draw = [] {
    font_test::Canvas canvas(16 * 8 + 8, 6 * 16 + 8, 0x402010);
    for (int row = 0; row < 6; ++row) {
      char line[17] = {};
      // Six rows of 16 cover codes 32 to 127, and 127, a control code, is drawn as a space. The
      // array starts as zeros and has 17 places, so each row ends in a null.
      for (int i = 0; i < 16; ++i) line[i] = static_cast<char>(32 + row * 16 + i == 127 ? ' ' : 32 + row * 16 + i);
      Font_DrawString(4, 4 + row * 16, line, 0xFFFFFF, 0);
    }
    return canvas.Rgb();
  };
  const std::vector<uint8_t> before = draw();
  font_test::ExpectPicture("built-in.png", 16 * 8 + 8, 6 * 16 + 8, before);
  // Each character steps 8 pixels: 'I' drawn at 8 lands where "AI" puts it.
  ASSERT_EQ(Font_RecreateAll(), 0);
  EXPECT_TRUE(draw() == before);
  EXPECT_EQ(Font_GetStringWidth("ABC", -1, 0), 24);
  Font_Reinitialize();
}

}  // namespace
