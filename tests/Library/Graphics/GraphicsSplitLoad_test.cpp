/*
 * Checks how an encoded image held in memory is cut into a grid of separate graphs. The fixture
 * makes a PNG whose red and green hold each pixel's own column and row, so a pixel read from a
 * cell tells which source position it came from. The tests cover plain order, mirrored order and
 * refused requests. Graph counts taken around the calls show whether temporary graphs were left
 * behind.
 */
#include "Graphics/GraphicsSplitLoad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"

namespace {

class SplitLoad : public SoftwareScreen {
 protected:
  // A PNG file image whose pixel (x, y) is (x, y, 7) in red, green, blue.
  std::string MakePng(int width, int height) {
    std::vector<uint8_t> rgb;
    // The casts to a byte make coordinates repeat from 256 on, so wider or taller images would no
    // longer have unique pixels.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
    EXPECT_TRUE(test_support::WritePng("split.png", width, height, rgb));
    std::ifstream file("split.png", std::ios::binary);
    // The bytes are copied out, so a later call may overwrite split.png while earlier results stay
    // usable.
    return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // The colour word at (x, y) of a graph.
  static uint32_t At(int graph, int x, int y) {
    const MEMIMG* image = &Graphics_Image_GetGraphEntry(graph, 1)->memImg;
    // The mask drops the top byte, leaving red, green and blue to compare.
    return *reinterpret_cast<const uint32_t*>(MemImgPixelAddress(image, x, y)) & 0xFFFFFF;
  }
};

TEST_F(SplitLoad, CellsCoverTheImageRowByRow) {
  const std::string png = MakePng(128, 128);
  std::vector<int> handles(128, 0);
  const int graphs = GetGraphHandleCount();
  ASSERT_EQ(CreateSplitGraphsFromMemImage(png.data(), png.size(), 128, 16, 8, 8, 16, handles.data(), 1, 0, nullptr, 0), 0);
  // The base graph is gone; the cells remain.
  EXPECT_EQ(GetGraphHandleCount(), graphs + 128);
  for (int k = 0; k < 128; ++k) {
    int w = 0, h = 0;
    ASSERT_EQ(GetGraphSizeInfo(handles[k], &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 16);
    // Cell 17 is column 1 of row 1, so it starts at x = 8, y = 16.
    const uint32_t x = 8 * (k % 16), y = 16 * (k / 16);
    ASSERT_EQ(At(handles[k], 0, 0), x << 16 | y << 8 | 7) << k;
    ASSERT_EQ(At(handles[k], 7, 15), (x + 7) << 16 | (y + 15) << 8 | 7) << k;
  }
  // Fewer cells than the grid holds: only those.
  std::vector<int> few(5, 0);
  EXPECT_EQ(CreateSplitGraphsFromMemImage(png.data(), png.size(), 5, 16, 8, 8, 16, few.data(), 1, 0, nullptr, 0), 0);
  EXPECT_EQ(At(few[4], 0, 0), 32u << 16 | 7);
}

TEST_F(SplitLoad, MirroredCellsStartAtTheRight) {
  const std::string png = MakePng(32, 16);
  std::vector<int> handles(4, 0);
  ASSERT_EQ(CreateSplitGraphsFromMemImage(png.data(), png.size(), 4, 4, 1, 8, 16, handles.data(), 1, 1, nullptr, 0), 0);
  // The image is mirrored and cell 0 is its rightmost cell: the original's
  // first columns, backwards.
  EXPECT_EQ(At(handles[0], 7, 0), 7u);
  // Cell 0 holds mirrored columns 24 to 31, which are source columns 7 down to 0.
  EXPECT_EQ(At(handles[0], 0, 0), 7u << 16 | 7);
  EXPECT_EQ(At(handles[3], 0, 0), 31u << 16 | 7);
}

TEST_F(SplitLoad, Refusals) {
  const std::string narrow = MakePng(120, 16);
  std::vector<int> handles(16, 0);
  const int graphs = GetGraphHandleCount();
  // Sixteen cells of 8 pixels need 128 columns, but the image has 120.
  EXPECT_EQ(CreateSplitGraphsFromMemImage(narrow.data(), narrow.size(), 16, 16, 1, 8, 16, handles.data(), 1, 0,
                                          nullptr, 0),
            -1);
  // The handles began as 0, so the failed call itself must have written -1.
  for (int h : handles) EXPECT_EQ(h, -1);
  EXPECT_EQ(GetGraphHandleCount(), graphs);
  std::ifstream log("Log.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。 in "
                      "CreateDivGraphFromGraphImage"),
            std::string::npos);
  const std::string png = MakePng(64, 16);
  // Nine cells are asked of a grid of 8 x 1.
  EXPECT_EQ(CreateSplitGraphsFromMemImage(png.data(), png.size(), 9, 8, 1, 8, 16, handles.data(), 1, 0, nullptr, 0), -1);
  EXPECT_EQ(CreateSplitGraphsFromMemImage(png.data(), png.size(), 0, 8, 1, 8, 16, handles.data(), 1, 0, nullptr, 0), -1);
  const char junk[] = "not an image at all";
  EXPECT_EQ(CreateSplitGraphsFromMemImage(junk, sizeof junk, 2, 2, 1, 8, 16, handles.data(), 1, 0, nullptr, 0), -1);
  EXPECT_EQ(handles[0], -1);
  // The count from before the first refusal still holds after all four.
  EXPECT_EQ(GetGraphHandleCount(), graphs);
}

}  // namespace
