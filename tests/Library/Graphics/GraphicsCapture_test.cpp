/*
 * Paints a fixed picture on the software screen, then captures, locks or saves it in several ways
 * and compares the result with the pixels the fixture reports. Tests that use the picture paint it
 * first and, where a file is checked, flatten the pixels to bytes before saving. Saved files come
 * back through libpng, through the library's own loader or by reading header bytes. Refused
 * rectangles, handles and folders are checked by their -1, and in places also by what was left
 * untouched.
 */
#include "Graphics/GraphicsCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Graphics/GraphicsShape.h"
#include "Graphics/SoftImage.h"
#include "Image/BaseImage.h"
#include "Image/ImageLoad.h"
#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"

namespace {

using Capture = SoftwareScreen;

// Flattens pixel words to red, green, blue bytes, the form compared with the PNG reader's result.
// 0x2A3B4C becomes 2A, 3B, 4C; the fourth byte of the word is dropped.
std::vector<uint8_t> Rgb(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> rgb;
  for (uint32_t p : pixels)
    rgb.insert(rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
  return rgb;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as stored, which the header offsets below rely on. A file that
  // does not open gives an empty string, and the size assertions then stop the test.
  std::ifstream file(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Exists(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Something to look at: stripes and a ring.
void Paint() {
  // The added 0x0A0B0C keeps stripe 0 from being black, so a cleared pixel can be told from a
  // painted one. Stripe 1 is 0x2A3B4C, and the last, 0xEB5CCC, still fits in 24 bits.
  for (int i = 0; i < 8; ++i) DrawFilledRectangleShape(i * 8, 0, i * 8 + 8, 48, 0x203040u * i + 0x0A0B0C);
  DrawCircleShape(32, 24, 15, 0xFFEE00, 0, 3);
}

TEST_F(Capture, ClearsAndPixels) {
  Paint();
  // A left of -1 clears the whole screen, a rectangle only itself.
  const GraphicsRect part{10, 10, 20, 20};
  EXPECT_EQ(ClearDrawScreenRect(&part), 0);
  EXPECT_EQ(Pixel(15, 15), 0u);
  EXPECT_NE(Pixel(5, 5), 0u);
  const GraphicsRect negative{-1, 0, 5, 5};
  EXPECT_EQ(ClearDrawScreenRect(&negative), 0);
  EXPECT_EQ(Drawn(), 0);
  // The raw word, fourth byte as stored; outside the target -1.
  *reinterpret_cast<uint32_t*>(MemImgPixelAddress(Image(), 3, 4)) = 0xAB123456;
  // The cast makes this an unsigned comparison, since the word has its top bit set.
  EXPECT_EQ(static_cast<uint32_t>(GetDrawScreenPixel(3, 4)), 0xAB123456u);
  EXPECT_EQ(GetDrawScreenPixel(kWidth, 0), -1);
  EXPECT_EQ(GetDrawScreenPixel(0, -1), -1);
  // The right edge lies left of the left edge. Clipping raises it from 5 to 10, so the rectangle
  // ends up empty instead of having a negative width.
  GraphicsRect r{10, 10, 5, 20};
  const GraphicsRect bounds{0, 0, 100, 100};
  Graphics_ClipRect(&r, &bounds);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 20);
}

TEST_F(Capture, LockAndCopy) {
  Paint();
  BASEIMAGE view;
  // One rectangle is a single column too wide, the other has left equal to right; locking refuses
  // both.
  const GraphicsRect outside{0, 0, kWidth + 1, 10}, empty{5, 5, 5, 10};
  EXPECT_EQ(Graphics_Screen_LockForRead(&outside, &view, -1, -1, -1, 1, 0), -1);
  EXPECT_EQ(Graphics_Screen_LockForRead(&empty, &view, -1, -1, -1, 1, 0), -1);
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateXRGB8(20, 10, &image), 0);
  EXPECT_EQ(GetDrawScreenBaseImageAt(0, 0, 10, 10, &image, -1, 0), -1);
  // The target is 20 wide and the copy 10, so column 11 would end at 21 and is refused, while
  // column 10 just fits.
  EXPECT_EQ(GetDrawScreenBaseImageAt(0, 0, 10, 10, &image, 11, 0), -1);
  EXPECT_EQ(GetDrawScreenBaseImageAt(30, 5, 40, 15, &image, 10, 0), 0);
  // Pitch counts bytes, hence the division by 4 to step in 32-bit pixels. Target column 10 + x
  // must hold screen column 30 + x.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(static_cast<uint32_t*>(image.Pixels)[y * image.Pitch / 4 + 10 + x] & 0xFFFFFF, Pixel(30 + x, 5 + y));
  BaseImage_Release(&image);
}

// The draw screen saved as PNG reads back with libpng as exactly the drawn
// pixels; so does the graph that holds them.
TEST_F(Capture, SavedScreensReadBack) {
  Paint();
  const std::vector<uint8_t> drawn = Rgb(Pixels());
  EXPECT_EQ(Graphics_SaveDrawScreen(0, 0, kWidth, kHeight, "screen.png", 2, 80, 1, 6), 0);
  EXPECT_EQ(test_support::ReadPng("screen.png", kWidth, kHeight), drawn);
  EXPECT_EQ(SaveGraphToPng(screen, 0, 0, kWidth, kHeight, "graph.png", 6), 0);
  EXPECT_EQ(test_support::ReadPng("graph.png", kWidth, kHeight), drawn);
  // A part of it.
  EXPECT_EQ(SaveGraphToPng(screen, 8, 4, 24, 20, "part.png", 6), 0);
  // The rectangle runs from (8, 4) to (24, 20) with right and bottom excluded, so the file is 16
  // by 16 and its first byte is the red of screen pixel (8, 4).
  const std::vector<uint8_t> part = test_support::ReadPng("part.png", 16, 16);
  ASSERT_EQ(part.size(), 16u * 16 * 3);
  EXPECT_EQ(part[0], drawn[(4 * kWidth + 8) * 3]);
  // JPEG and BMP of the rectangle's size.
  EXPECT_EQ(SaveDrawScreenToJpeg(0, 0, 40, 30, "screen.jpg", 90, 0), 0);
  const std::string jpeg = ReadFile("screen.jpg");
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(static_cast<uint8_t>(jpeg[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(jpeg[1]), 0xD8);
  // FF C0 starts the baseline frame header. Two length bytes and one precision byte follow the
  // marker, so the height stands at offset 5 and the width at 7, both high byte first.
  const size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  EXPECT_EQ((static_cast<uint8_t>(jpeg[frame + 5]) << 8) | static_cast<uint8_t>(jpeg[frame + 6]), 30);
  EXPECT_EQ((static_cast<uint8_t>(jpeg[frame + 7]) << 8) | static_cast<uint8_t>(jpeg[frame + 8]), 40);
  EXPECT_EQ(Graphics_SaveDrawScreen(0, 0, 40, 30, "screen.bmp", 0, 0, 0, 0), 0);
  const std::string bmp = ReadFile("screen.bmp");
  // The width field starts at byte 18, low byte first, and the height field ends at byte 26.
  ASSERT_GT(bmp.size(), 26u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<uint8_t>(bmp[18]), 40);
  // DDS: the rectangle's pixels as stored, loaded back through the chain.
  ASSERT_EQ(Graphics_SaveGraph(screen, 8, 4, 24, 20, "part.dds", 3, 0, 0, 0), 0);
  BASEIMAGE back;
  ASSERT_EQ(BaseImage_LoadWithDefaultParam(L"part.dds", nullptr, 0, 0, 0, 0, 0, &back, nullptr, nullptr), 0);
  ASSERT_EQ(back.Width, 16);
  ASSERT_EQ(back.Height, 16);
  EXPECT_EQ(back.Format.BitDepth, 32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(BaseImage_GetPixelARGB(&back, x, y) & 0xFFFFFF, Pixels()[(4 + y) * kWidth + 8 + x] & 0xFFFFFF)
          << x << "," << y;
  BaseImage_Release(&back);
  EXPECT_EQ(Graphics_SaveDrawScreen(0, 0, 10, 10, "missing_folder/x.dds", 3, 0, 0, 0), -1);
}

// A screenshot: the screen captured into a graph of its size, the graph
// saved as PNG, read back with libpng: exactly the drawn pixels.
TEST_F(Capture, ScreenshotThroughAGraph) {
  Paint();
  const std::vector<uint8_t> drawn = Rgb(Pixels());
  // The second graph is one column wider than the screen, to show that a capture wants a graph of
  // exactly the rectangle's size.
  const int shot = CreateDrawableGraph(kWidth, kHeight, 0), bigger = CreateDrawableGraph(kWidth + 1, kHeight, 0);
  EXPECT_EQ(CaptureDrawScreenToGraph(0, 0, kWidth, kHeight, bigger), -1);
  EXPECT_EQ(CaptureDrawScreenToGraph(0, 0, kWidth, kHeight, 12345), -1);
  ASSERT_EQ(CaptureDrawScreenToGraph(0, 0, kWidth, kHeight, shot), 0);
  // Wiping the screen before the save proves that the PNG comes from the graph's own pixels.
  Clear(0);
  ASSERT_EQ(SaveGraphToPng(shot, 0, 0, kWidth, kHeight, "shot.png", 6), 0);
  EXPECT_EQ(test_support::ReadPng("shot.png", kWidth, kHeight), drawn);
}

TEST_F(Capture, RefusalsAndFailedWrites) {
  // Kind 4 writes nothing and is no failure.
  EXPECT_EQ(Graphics_SaveDrawScreen(0, 0, 10, 10, "kind4.png", 4, 0, 0, 0), 0);
  EXPECT_FALSE(Exists("kind4.png"));
  EXPECT_EQ(Graphics_SaveDrawScreen(0, 0, kWidth + 1, 10, "big.png", 2, 0, 0, 6), -1);
  EXPECT_EQ(Graphics_SaveDrawScreen(5, 0, 5, 10, "empty.png", 2, 0, 0, 6), -1);
  EXPECT_EQ(SaveGraphToPng(12345, 0, 0, 10, 10, "nograph.png", 6), -1);
  EXPECT_EQ(SaveGraphToPng(screen, 0, 0, kWidth + 1, 10, "over.png", 6), -1);
  // A folder that does not exist: the saver's failure comes back, no file.
  EXPECT_EQ(Graphics_SaveDrawScreen(0, 0, 10, 10, "missing_folder/x.png", 2, 0, 0, 6), -1);
  EXPECT_EQ(SaveDrawScreenToJpeg(0, 0, 10, 10, "missing_folder/x.jpg", 80, 0), -1);
  EXPECT_FALSE(Exists("missing_folder/x.png"));
}

TEST_F(Capture, SoftImages) {
  // The handle kind has to be registered before soft images are made, and a second registration is
  // refused.
  ASSERT_EQ(SoftImage_InitializeHandleKind(), 0);
  EXPECT_EQ(SoftImage_InitializeHandleKind(), -1);
  EXPECT_EQ(MakeSoftImageXRGB8(0, 10), -1);
  EXPECT_EQ(MakeSoftImageXRGB8(100000, 100000), -1);
  const int small = MakeSoftImageXRGB8(32, 24), whole = MakeSoftImageXRGB8(kWidth, kHeight);
  ASSERT_GE(small, 0);
  ASSERT_GE(whole, 0);
  EXPECT_EQ(DeleteSoftImageHandle(screen), -1);  // a graph handle
  Paint();
  BASEIMAGE* smallImage = SoftImage_GetImage(small);
  // A marker pixel: the refused capture into the smaller image must leave it as it is.
  static_cast<uint32_t*>(smallImage->Pixels)[0] = 0x123456;
  EXPECT_EQ(CaptureDrawScreenToSoftImage(0, 0, kWidth, kHeight, small), -1);
  EXPECT_EQ(static_cast<uint32_t*>(smallImage->Pixels)[0], 0x123456u);
  EXPECT_EQ(CaptureDrawScreenToSoftImage(5, 0, 5, 10, whole), -1);
  EXPECT_EQ(CaptureDrawScreenToSoftImage(0, 0, kWidth, kHeight, whole), 0);
  const BASEIMAGE* image = SoftImage_GetImage(whole);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(static_cast<const uint32_t*>(image->Pixels)[y * image->Pitch / 4 + x] & 0xFFFFFF, Pixel(x, y));
  EXPECT_EQ(DeleteSoftImageHandle(small), 0);
  // The handle died with the first deletion, so the second one is refused.
  EXPECT_EQ(DeleteSoftImageHandle(small), -1);
  EXPECT_EQ(DeleteAllSoftImages(), 0);
  // Deleting all soft images also ends handles still held here: the lookup now gives null.
  EXPECT_EQ(SoftImage_GetImage(whole), nullptr);
  EXPECT_EQ(SoftImage_TerminateHandleKind(), 0);
  EXPECT_EQ(SoftImage_TerminateHandleKind(), -1);
}

}  // namespace
