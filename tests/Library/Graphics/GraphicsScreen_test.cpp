// A program on the library shows pictures in its window: images loaded from
// files, from a ".quov" archive and from memory (also asynchronously), drawn
// in software mode and presented 1:1 or scaled; the window's pixels are read
// back and compared with the pictures as the host decodes them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "Core/Handle.h"
#include "Files/ArchiveTable.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/GraphicsSplitLoad.h"
#include "Graphics/Mask.h"
#include "Graphics/SoftImage.h"
#include "Support/ImageTestSupport.h"
#include "Support/SoftwareWindow.h"
#include "Support/TestSupport.h"
#include "Windows/ImageWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

using namespace image_test;

namespace {

// Rows lie top to bottom without padding, so pixel (x, y) is at y * width + x.
struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  // The top byte is masked off because GDI gives it no meaning in a 32-bit bitmap. Bounds are not
  // checked: x and y must lie inside the client area.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// The client area as the window shows it, read back through GDI.
Capture CaptureClient() {
  HWND window = Window_GetMainWindowHandle();
  RECT client;
  GetClientRect(window, &client);
  Capture c;
  c.width = client.right - client.left;
  c.height = client.bottom - client.top;
  HDC windowDc = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = c.width;
  // A negative height asks for a top-down bitmap, so the first row in memory is the top of the
  // window. A positive one would turn the capture upside down.
  info.bmiHeader.biHeight = -c.height;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, which is what lets the whole bitmap be copied
  // below as one run of width * height values.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, c.width, c.height, windowDc, 0, 0, SRCCOPY);
  // GDI may batch its calls; the flush makes sure the blit has reached the section's memory before
  // that memory is read directly.
  GdiFlush();
  // The copy has to come before DeleteObject, which frees the memory behind `bits`.
  c.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + c.width * c.height);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back in
  // first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
  return c;
}

// Packs the R, G, B bytes of a decoded pixel as 0x00RRGGBB, the form Capture::At returns, and
// drops alpha. Bytes 10 20 30 FF (hex) become 0x102030.
uint32_t ExpectedPixel(const Rgba& picture, int x, int y) {
  const uint8_t* p = &picture.pixels[4 * (static_cast<size_t>(y) * picture.width + x)];
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

// Pixels of the capture at (left, top) that differ from the picture scaled by `scale`.
int CountDifferences(const Capture& c, const Rgba& picture, int left, int top, int scale = 1) {
  // The integer division makes a square of scale x scale captured pixels compare with one picture
  // pixel: at scale 2, columns 6 and 7 both compare with picture column 3. The scaled picture must
  // fit into the capture at (left, top).
  int differences = 0;
  for (int y = 0; y < picture.height * scale; ++y)
    for (int x = 0; x < picture.width * scale; ++x)
      if (c.At(left + x, top + y) != ExpectedPixel(picture, x / scale, y / scale)) ++differences;
  return differences;
}

// Puts a fixture's bytes under a name the test chooses, so that the library can open it by a plain
// relative path; the extension may differ from the fixture's.
void CopyFixtureTo(const std::string& name, const wchar_t* target) {
  test_support::PutFile(target, Fixture(name));
}

// Gives each test its own run of the library in software mode. A fatal failure while starting ends
// SetUp, and googletest then skips the test body but still runs TearDown.
class GraphicsScreen : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(software_window::StartLibrary()); }
  void TearDown() override {
    // A failed ASSERT leaves a test before its own reset of this flag, so it is turned off here
    // too, ahead of the shutdown.
    ASyncLoad_SetUseFlag(0);
    Library_Terminate();
  }
  // Draws, presents and reads back, letting the window settle first.
  Capture Present() {
    // The tests draw once and then call this, so both flips present the same drawing: the first
    // lets a pending change of the window take place, the pump handles its messages, and the
    // second paints the window that is read back.
    EXPECT_EQ(FlipScreen(), 0);
    Library_PumpMessages();
    EXPECT_EQ(FlipScreen(), 0);
    return CaptureClient();
  }
};

}  // namespace

// Selector 0 is the software renderer. The log is searched for exact text, so rewording these
// messages in the library breaks the test.
TEST_F(GraphicsScreen, SoftwareStartLogsItsSteps) {
  EXPECT_EQ(Graphics_GetBackendSelector(), 0);
  EXPECT_EQ(Graphics_IsHardwareRunning(), 0);
  const std::string log = test_support::ReadLog();
  // The message announces that the DirectDraw object is being obtained; the dots and the two
  // trailing spaces belong to the searched text.
  EXPECT_NE(log.find("DirectDraw オブジェクトの取得を行います....  "), std::string::npos);
  EXPECT_EQ(log.find("画面解像度を変更します"), std::string::npos) << "windowed: no display-mode change";
  // The first presents show the cleared background.
  const Capture c = CaptureClient();
  // The test has not flipped yet, so this capture holds what the start of the library left in the
  // window.
  ASSERT_EQ(c.width, 640);
  ASSERT_EQ(c.height, 480);
  EXPECT_EQ(c.At(320, 240), 0u);
  EXPECT_EQ(FlipScreen(), 0);
}

TEST_F(GraphicsScreen, PicturesFromAFileAndAnArchiveShowPixelForPixel) {
  const Rgba picture = Expected("im_rgb.png");
  CopyFixtureTo("im_rgb.png", L"picture.png");
  CopyFixtureTo("Pictures.quov", L"Pictures.quov");
  // With this extension set, the folder part of "Pictures/pic.png" is looked up as the archive
  // Pictures.quov. No loose pic.png is written, so the second load can succeed only through the
  // archive.
  Archive_SetExtension("quov");
  const int fromFile = LoadImageToGraph("picture.png", 0);
  const int fromArchive = LoadImageToGraph("Pictures/pic.png", 0);
  ASSERT_GE(fromFile, 0);
  ASSERT_GE(fromArchive, 0);
  ASSERT_EQ(DrawGraphAt(0, 0, fromFile, 0), 0);
  ASSERT_EQ(DrawGraphAt(200, 100, fromArchive, 0), 0);
  const Capture c = Present();
  EXPECT_EQ(CountDifferences(c, picture, 0, 0), 0);
  EXPECT_EQ(CountDifferences(c, picture, 200, 100), 0);
  // The far corner lies outside both pictures and must still be background.
  EXPECT_EQ(c.At(639, 479), 0u);
}

// Blocks reach a software graph decoded, also mirrored.
TEST_F(GraphicsScreen, BlockCompressedPicturesShowDecoded) {
  const Rgba picture = Expected("dds_dxt1.dds");
  CopyFixtureTo("dds_dxt1.dds", L"blocks.dds");
  const int graph = LoadImageToGraph("blocks.dds", 0);
  const int mirrored = LoadImageToGraphWithOptions("blocks.dds", 1, 1, 0);
  ASSERT_GE(graph, 0);
  ASSERT_GE(mirrored, 0);
  ASSERT_EQ(DrawGraphAt(4, 8, graph, 1), 0);
  ASSERT_EQ(DrawGraphAt(100, 8, mirrored, 1), 0);
  const Capture c = Present();
  EXPECT_EQ(CountDifferences(c, picture, 4, 8), 0);
  // Column x of the mirrored draw must show picture column width - 1 - x. The width matters here:
  // the picture is 13 pixels wide but stored in blocks covering 16, so mirroring the padded width
  // would shift the result by three columns.
  int differences = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      differences += c.At(100 + x, 8 + y) != ExpectedPixel(picture, picture.width - 1 - x, y);
  EXPECT_EQ(differences, 0);
}

// A bitmap's pixels uploaded into a graph, whole and as a rectangle.
TEST_F(GraphicsScreen, BitmapsUploadIntoGraphs) {
  const Rgba picture = Expected("im_rgb.png");
  HBITMAP section = CreateDIBGraphFromImageFile(Wide(FixturePath("im_rgb.png")).c_str(), 0, nullptr);
  ASSERT_NE(section, nullptr);
  // Describes the bitmap's pixels to the upload as 24-bit RGB; the handle is passed without any
  // other description of its format.
  ColorFormat rgb;
  ColorFormat_SetRGB24(&rgb);
  const int whole = CreateBlankGraph(picture.width, picture.height, 1);
  const int part = CreateBlankGraph(picture.width, picture.height, 1);
  ASSERT_EQ(BltBitmapOrBaseImageToGraph(&rgb, section, nullptr, 1, nullptr, nullptr, 0, 0, whole), 0);
  // Right and bottom are exclusive: this covers columns 0 to 3 and rows 0 to 2.
  const GraphicsRect rect{0, 0, 4, 3};
  ASSERT_EQ(BltBitmapOrBaseImageRectToGraph(&rgb, section, nullptr, 1, nullptr, nullptr, &rect, 0, 0, part), 0);
  // Without a bitmap or a base image there is no source, and the call must fail without disturbing
  // the pixels just uploaded, which are compared further down.
  EXPECT_EQ(BltBitmapOrBaseImageToGraph(&rgb, nullptr, nullptr, 1, nullptr, nullptr, 0, 0, whole), -1);
  // Deleted before anything is drawn, so the checks below also show that the graphs hold their own
  // pixels.
  DeleteObject(section);
  ASSERT_EQ(DrawGraphAt(0, 0, whole, 0), 0);
  ASSERT_EQ(DrawGraphAt(300, 0, part, 0), 0);
  const Capture c = Present();
  EXPECT_EQ(CountDifferences(c, picture, 0, 0), 0);
  // (3, 2) is the last pixel inside the uploaded rectangle, so an upload one column or row short
  // would show here.
  EXPECT_EQ(c.At(300 + 3, 2), ExpectedPixel(picture, 3, 2));
}

// With asynchronous loading on, split graphs and masks load as queued work
// from copies of the caller's bytes; every lookup waits for them.
TEST_F(GraphicsScreen, SplitGraphsAndMasksLoadQueued) {
  const Rgba picture = Expected("im_rgb.png");
  // The picture is 160 x 120, which makes the cells 80 x 60.
  const int cellWidth = picture.width / 2, cellHeight = picture.height / 2;
  const int before = GetGraphHandleCount();
  ASyncLoad_SetUseFlag(1);
  auto* bytes = new std::vector<uint8_t>(Fixture("im_rgb.png"));
  int cells[4];
  // While loads are queued, a return of 0 means that the work was accepted and the handles were
  // given out, not that the picture has been decoded.
  ASSERT_EQ(CreateSplitGraphsFromMemImage(bytes->data(), bytes->size(), 4, 2, 2, cellWidth, cellHeight, cells, 1, 0,
                                          nullptr, 0),
            0);
  // Too many columns for the image: queued as well, and fails there.
  int refused[3];
  // Three columns of 81 pixels need 243, more than the 160 there are. The call still returns 0;
  // the failure shows later, when the handles are looked up.
  ASSERT_EQ(CreateSplitGraphsFromMemImage(bytes->data(), bytes->size(), 3, 3, 1, cellWidth + 1, cellHeight, refused,
                                          1, 0, nullptr, 0),
            0);
  // Wiped and freed while the loads may still be waiting: a load that read the caller's memory
  // would find zeros or freed bytes instead of the PNG.
  std::memset(bytes->data(), 0, bytes->size());
  delete bytes;
  CopyFixtureTo("im_rgb.png", L"mask.png");
  CopyFixtureTo("not_an_image.txt", L"nomask.png");
  const int mask = LoadMaskFromFile("mask.png");
  const int badMask = LoadMaskFromFile("nomask.png");
  ASSERT_GE(mask, 0);
  // The handle is valid even though the file holds text, because the file has not been judged yet;
  // the size query below reports the failure.
  ASSERT_GE(badMask, 0);
  ASyncLoad_SetUseFlag(0);

  int w = 0, h = 0;
  EXPECT_EQ(GetMaskHandleSize(&w, &h, mask), 0);
  EXPECT_EQ(w, picture.width);
  EXPECT_EQ(GetMaskHandleSize(&w, &h, badMask), -1);
  // k % 2 is the column and k / 2 the row, so cell 3 lands at (110, 110). Gaps between the cells
  // keep an oversized one from passing unnoticed as its neighbour.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(DrawGraphAt(10 + (k % 2) * 100, 10 + (k / 2) * 100, cells[k], 0), 0);
  for (int handle : refused) EXPECT_EQ(GetGraphSizeInfo(handle, &w, &h), -1);
  // Just the four good cells remain: the refused handles were released again, and masks do not
  // count as graphs.
  EXPECT_EQ(GetGraphHandleCount(), before + 4);
  const Capture c = Present();
  int differences = 0;
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < cellHeight; ++y)
      for (int x = 0; x < cellWidth; ++x)
        differences += c.At(10 + (k % 2) * 100 + x, 10 + (k / 2) * 100 + y) !=
                       ExpectedPixel(picture, (k % 2) * cellWidth + x, (k / 2) * cellHeight + y);
  EXPECT_EQ(differences, 0);
}

// The 320 x 240 emulation: every size asked for becomes 320 x 240, and the
// present stretches it to 640 x 480 at the client's top-left corner.
TEST(GraphicsEmulation, ScreenOf320x240ShownAt640x480) {
  // Code page 65001 is UTF-8. This test does not use the fixture, so it makes its own settings,
  // and they come before Library_Initialize.
  BaseFunc_SetCharCodeFormat(65001);
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(0);
  SetAllowDirect3D11(0);
  ASSERT_EQ(SetScreen320x240Emulation(1), 0);
  ASSERT_EQ(SetMainScreenMode(800, 600, 32, 0), 0);
  int width = 0, height = 0;
  GetScreenSizeAndDepth(&width, &height, nullptr);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  ASSERT_EQ(Library_Initialize(), 0);
  // The emulation cannot be switched while the library runs, which is why the reset at the end of
  // the test follows Library_Terminate.
  EXPECT_EQ(SetScreen320x240Emulation(0), -1);
  const Rgba picture = Expected("im_rgb.png");
  const std::vector<uint8_t> bytes = Fixture("im_rgb.png");
  const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_EQ(FlipScreen(), 0);
  Library_PumpMessages();
  EXPECT_EQ(FlipScreen(), 0);
  // The window is the screen's size: it shows the top-left quarter doubled.
  const Capture c = CaptureClient();
  ASSERT_EQ(c.width, 320);
  ASSERT_EQ(c.height, 240);
  int differences = 0;
  // The 160 x 120 picture doubled is 320 x 240, exactly the client area, so the comparison covers
  // the whole window.
  for (int y = 0; y < picture.height * 2 && y < 240; ++y)
    for (int x = 0; x < picture.width * 2 && x < 320; ++x)
      differences += c.At(x, y) != ExpectedPixel(picture, x / 2, y / 2);
  EXPECT_EQ(differences, 0);
  Library_Terminate();
  // The setting outlives the library's run and would otherwise carry over into later tests.
  SetScreen320x240Emulation(0);
}

// Full screen at the desktop's resolution: the screen scaled to fit the
// 1280 x 1024 display, aspect kept (1280 x 960, 32 rows down), also while
// the frames after a display-mode change are blanked first.
TEST(GraphicsFullScreen, ResolutionModeZeroScalesTheScreenToTheDisplay) {
  // The factors are 1280 / 320 = 4 and 1024 / 240 = 4.27. The smaller one fits, giving 1280 x 960,
  // and the 64 rows left over are split into 32 above and 32 below.
  BaseFunc_SetCharCodeFormat(65001);
  ChangeWindowMode(0);
  SetHardwareRenderingAllowed(0);
  SetAllowDirect3D11(0);
  SetFullScreenResolutionSetting(0);
  ASSERT_EQ(SetMainScreenMode(320, 240, 32, 0), 0);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(DrawFilledRectangleShape(0, 0, 320, 240, GetScreenColorCode(255, 255, 255)), 0);
  EXPECT_EQ(FlipScreen(), 0);
  Library_PumpMessages();
  // Stands in for a display-mode change: two presents are still to be blanked, and the flip must
  // use up one of them while still painting the picture.
  Graphics_Present.blankFrames = 2;
  EXPECT_EQ(FlipScreen(), 0);
  EXPECT_EQ(Graphics_Present.blankFrames, 1);
  Graphics_Present.blankFrames = 0;
  const Capture c = CaptureClient();
  // The expected numbers are fixed, so the test needs a desktop of this resolution.
  ASSERT_EQ(c.width, 1280);
  ASSERT_EQ(c.height, 1024);
  const struct {
    int x, y;
    uint32_t colour;
  } kPoints[] = {{0, 32, 0xFFFFFF}, {1279, 991, 0xFFFFFF}, {640, 512, 0xFFFFFF}, {0, 31, 0}, {1279, 992, 0}};
  // The points sit on both sides of the border: rows 32 and 991 are the first and last of the
  // picture, rows 31 and 992 the nearest black ones.
  for (const auto& p : kPoints) EXPECT_EQ(c.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  Library_Terminate();
  // Back to windowed mode for the tests that follow in the same process.
  ChangeWindowMode(1);
}

// A soft image's picture as a graph, which keeps it after the soft image
// is gone.
TEST_F(GraphicsScreen, AGraphFromASoftImage) {
  const int soft = MakeSoftImageXRGB8(8, 4);
  ASSERT_GE(soft, 0);
  // The pointer belongs to the soft image and must not be used after the handle is deleted.
  BASEIMAGE* image = SoftImage_GetImage(soft);
  // Gives the 32 pixels different colours, with x in red and y in green and blue's low byte: (7,
  // 3) is 0x903070. Swapped axes or a wrong row pitch would therefore show.
  const auto colour = [](int x, int y) { return static_cast<uint32_t>(0x203040 + x * 0x100000 + y * 0x10); };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->Pixels) + y * image->Pitch)[x] = colour(x, y);
  const int graph = CreateGraphFromSoftImage(soft);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(DeleteSoftImageHandle(soft), 0);
  int width = 0, height = 0;
  ASSERT_EQ(GetGraphSizeInfo(graph, &width, &height), 0);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 4);
  ASSERT_EQ(DrawGraphAt(100, 50, graph, 0), 0);
  int wrong = 0;
  // Reads the draw screen itself, so no flip is needed.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      wrong += (GetDrawScreenPixel(100 + x, 50 + y) & 0xFFFFFF) != static_cast<int>(colour(x, y));
  EXPECT_EQ(wrong, 0);
  // The deleted handle must be refused, not resolved to old data.
  EXPECT_EQ(CreateGraphFromSoftImage(soft), -1);
}

// Without a hardware back end only render target 0 exists, as the draw screen.
TEST_F(GraphicsScreen, ShaderRenderTargetsInSoftware) {
  const int graph = CreateDrawableGraph(32, 16, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(SetShaderRenderTarget(1, graph, 0, 0), -1);
  EXPECT_EQ(SetShaderRenderTarget(0, graph, 0, 1), -1);
  // The two refused calls must leave the draw screen as it was; -2 is the back screen.
  EXPECT_EQ(GetActiveDrawScreen(), -2);
  ASSERT_EQ(SetShaderRenderTarget(0, graph, 0, 0), 0);
  EXPECT_EQ(GetActiveDrawScreen(), graph);
  GraphicsRect area{};
  GetDrawAreaRect(&area);
  // Choosing the target also sets the draw area to the whole 32 x 16 graph.
  EXPECT_EQ(area.right, 32);
  EXPECT_EQ(area.bottom, 16);
}

// The loads with a caller's parameter block follow it: here the handle it
// asks for, from memory and from a file, new and into an existing graph.
TEST_F(GraphicsScreen, LoadsWithTheCallersParameters) {
  const std::vector<uint8_t> bytes = Fixture("im_rgb.png");
  CopyFixtureTo("im_rgb.png", L"with_params.png");
  // Creating two graphs and then deleting both yields two different handle values that are well
  // formed and free, ready to be asked for below. Both are made before either is deleted, since a
  // freed slot might be reused.
  const int first = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  const int second = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(DeleteGraphHandle(first), 0);
  ASSERT_EQ(DeleteGraphHandle(second), 0);
  GraphLoadParam param;
  Graphics_Image_InitLoadParam(&param);
  param.create.requestedHandle = first;
  EXPECT_EQ(
      Graphics_Image_CreateGraphFromMemWithParams(&param, 0, -1, bytes.data(), bytes.size(), nullptr, 0, 1, 0, 0), first);
  param.create.requestedHandle = second;
  EXPECT_EQ(Graphics_Image_LoadGraphWithParams(&param, 0, -1, L"with_params.png", 1, 0, 0, 0), second);
  // With the second argument 1 the load goes into the existing graph given as the third, and
  // success is 0 instead of a handle.
  EXPECT_EQ(
      Graphics_Image_CreateGraphFromMemWithParams(&param, 1, first, bytes.data(), bytes.size(), nullptr, 0, 1, 0, 0), 0);
  EXPECT_EQ(Graphics_Image_LoadGraphWithParams(&param, 1, second, L"with_params.png", 1, 0, 0, 0), 0);
  EXPECT_EQ(Graphics_Image_LoadGraphWithParams(&param, 0, -1, L"no_such_file.png", 1, 0, 0, 0), -1);
  EXPECT_EQ(
      Graphics_Image_CreateGraphFromMemWithParams(nullptr, 0, -1, bytes.data(), bytes.size(), nullptr, 0, 1, 0, 0), -1);
}

// At scale 2 the 640 x 480 screen fills a 1280 x 960 client area and (10, 20) moves to (20, 40).
// The comparison is exact, so pixels must be doubled without smoothing.
TEST_F(GraphicsScreen, WindowScaleTwoShowsTheStretchedScreen) {
  const Rgba picture = Expected("im_rgb.png");
  const std::vector<uint8_t> bytes = Fixture("im_rgb.png");
  const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(DrawGraphAt(10, 20, graph, 0), 0);
  ASSERT_EQ(Window_SetDisplayScale(2.0, 2.0), 0);
  const Capture c = Present();
  ASSERT_EQ(c.width, 1280);
  ASSERT_EQ(c.height, 960);
  EXPECT_EQ(CountDifferences(c, picture, 20, 40, 2), 0);
  EXPECT_EQ(c.At(1279, 959), 0u);
  Window_SetDisplayScale(1.0, 1.0);
}

// Draws one 160 x 120 picture in several ways at places that do not overlap, presents once and
// compares each place separately.
TEST_F(GraphicsScreen, DrawFamilyInSoftware) {
  const Rgba picture = Expected("im_rgb.png");
  const std::vector<uint8_t> bytes = Fixture("im_rgb.png");
  const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  ASSERT_GE(graph, 0);
  // Truncation toward zero: (10.9, -0.9) lands at (10, 0).
  ASSERT_EQ(DrawGraphAtF(10.9f, -0.9f, graph, 0), 0);
  // Source rectangle (16, 16)-(32, 32) at (300, 0); the draw area is kept.
  GraphicsRect before, after;
  GetDrawAreaRect(&before);
  ASSERT_EQ(DrawGraphRect(300, 0, 16, 16, 16, 16, graph, 0, 0, 0), 0);
  GetDrawAreaRect(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // Flipped left to right, and stretched to twice the size.
  ASSERT_EQ(DrawGraphFlipped(400, 0, graph, 0, 1, 0), 0);
  // 320 x 240 at (0, 200) is exactly twice the picture's size, so it can be compared pixel for
  // pixel at scale 2.
  ASSERT_EQ(DrawGraphStretched(0, 200, 320, 440, graph, 0), 0);
  // The pivot draw without angle or scale is the flipped draw.
  ASSERT_EQ(DrawGraphRotatedPivot(400 + 5, 300 + 7, 5, 7, 1.0, 1.0, 0.0, graph, 0, 0, 0), 0);
  const Capture c = Present();
  // A match from row 0 proves the truncation: rounding -0.9 down would put the picture at row -1
  // and lose its top row.
  EXPECT_EQ(CountDifferences(c, picture, 10, 0), 0);
  int differences = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) differences += c.At(300 + x, y) != ExpectedPixel(picture, 16 + x, 16 + y);
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(c.At(316, 5), 0u) << "nothing right of the source rectangle";
  differences = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) differences += c.At(400 + x, y) != ExpectedPixel(picture, 159 - x, y);
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(CountDifferences(c, picture, 0, 200, 2), 0);
  // Picture point (5, 7) was pinned to (405, 307), which puts the top-left corner at (400, 300).
  EXPECT_EQ(CountDifferences(c, picture, 400, 300), 0);
  // A rotated and a four-cornered draw land inside their boxes.
  EXPECT_EQ(DrawGraphRotated(320.0f, 240.0f, 1.0, 0.5, graph, 0, 0, 0), 0);
  // This draw and the rotated one come after the capture, so just their return values are checked.
  EXPECT_EQ(DrawGraphQuadF(0, 0, 100, 0, 100, 100, 0, 100, graph, 0), 0);
  EXPECT_EQ(DrawGraphAt(0, 0, -1, 0), -1);
}

// Pixels of the key colour must let the background through, while the others keep their exact
// colour, for sources of 16 and 24 bits.
TEST_F(GraphicsScreen, ColourKeysOfSixteenAndTwentyFourBitImagesOnAThirtyTwoBitScreen) {
  for (const char* name : {"bmp16_565.bmp", "bmp24.bmp"}) {
    SCOPED_TRACE(name);
    const Rgba picture = Expected(name);
    // Key: the colour of the top-left pixel.
    const uint32_t key = ExpectedPixel(picture, 0, 0);
    // Splits 0x00RRGGBB into channels; the top byte of the key is 0, so red needs no mask.
    ASSERT_EQ(SetTransparentColorRGB(key >> 16, (key >> 8) & 0xFF, key & 0xFF), 0);
    const std::vector<uint8_t> bytes = Fixture(name);
    const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
    ASSERT_GE(graph, 0);
    // Loaded from the same image merely to get a graph of the same size, then filled with blue, a
    // colour that tells a skipped pixel from one drawn in the key colour.
    const int background = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
    ASSERT_EQ(FillGraph(background, 0, 0, 255, 255), 0);
    ASSERT_EQ(DrawGraphAt(0, 0, background, 0), 0);
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 1), 0);
    const Capture c = Present();
    int keyed = 0, wrong = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const uint32_t source = ExpectedPixel(picture, x, y);
        keyed += source == key;
        wrong += c.At(x, y) != (source == key ? 0x0000FFu : source);
      }
    // Guards against an empty check: the top-left pixel gave the key, so at least one pixel must
    // match it.
    EXPECT_GT(keyed, 0);
    EXPECT_EQ(wrong, 0);
    // Back to black, so that the key does not affect the next image.
    SetTransparentColorRGB(0, 0, 0);
  }
}

// Failed loads must return -1 and give back their handles, which the handle count shows; the
// second half covers a queued load and a refused reload.
TEST_F(GraphicsScreen, MissingFilesAndAsynchronousLoads) {
  const int count = GetGraphHandleCount();
  EXPECT_EQ(LoadImageToGraph("no such picture.png", 0), -1);
  EXPECT_EQ(GetGraphHandleCount(), count);
  // The message says that the file does not exist. A missing file gets this line and not the
  // general load error, which is kept for files that are there but cannot be read as pictures.
  EXPECT_NE(test_support::ReadLog().find("no such picture.png がありません"), std::string::npos);
  EXPECT_EQ(test_support::ReadLog().find("Image File Load Error : no such picture.png"), std::string::npos);
  // A file that is there but no image is tried as a movie, which it is not either.
  CopyFixtureTo("not_an_image.txt", L"notes.png");
  EXPECT_EQ(LoadImageToGraph("notes.png", 0), -1);
  const std::vector<uint8_t> text = Fixture("not_an_image.txt");
  EXPECT_EQ(CreateGraphFromMemImage(text.data(), text.size(), nullptr, 0, 1, 0), -1);
  EXPECT_EQ(GetGraphHandleCount(), count);
  EXPECT_NE(test_support::ReadLog().find("Image File Load Error : notes.png"), std::string::npos);

  // Queued from memory the caller frees at once: the load keeps its own copy.
  ASyncLoad_SetUseFlag(1);
  std::vector<uint8_t>* bytes = new std::vector<uint8_t>(Fixture("im_rgb.png"));
  const int graph = CreateGraphFromMemImage(bytes->data(), bytes->size(), nullptr, 0, 1, 0);
  std::memset(bytes->data(), 0, bytes->size());
  delete bytes;
  ASSERT_GE(graph, 0);
  // Drawing needs the pixels, so the call waits for the queued load to finish.
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  ASyncLoad_SetUseFlag(0);
  EXPECT_EQ(CountDifferences(Present(), Expected("im_rgb.png"), 0, 0), 0);
  // Re-created from an image of another size: refused, pixels kept.
  const std::vector<uint8_t> other = Fixture("png_c2_d8.png");
  EXPECT_EQ(RecreateGraphFromMemImage(other.data(), other.size(), graph, nullptr, 0, 1, 0), -1);
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_EQ(CountDifferences(Present(), Expected("im_rgb.png"), 0, 0), 0);
}

// The graph is painted red first, so the picture can come back only if the restore really loads it
// again. The two log texts announce the start and the completion of the restore.
TEST_F(GraphicsScreen, RestoreRebuildsLoadedGraphs) {
  const std::vector<uint8_t> bytes = Fixture("im_rgb.png");
  const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(FillGraph(graph, 255, 0, 0, 255), 0);
  ASSERT_EQ(Graphics_RunGraphRestore(), 0);
  const std::string log = test_support::ReadLog();
  EXPECT_NE(log.find("グラフィックを復帰します"), std::string::npos);
  EXPECT_NE(log.find("グラフィックの復帰が完了しました"), std::string::npos);
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_EQ(CountDifferences(Present(), Expected("im_rgb.png"), 0, 0), 0);
}

// A real change of mode drops the graphs and soft images made before it, so callers must load them
// again; asking for the current mode succeeds and does nothing.
TEST_F(GraphicsScreen, ScreenModeChangeAtRunTime) {
  const std::vector<uint8_t> bytes = Fixture("im_rgb.png");
  const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  const int soft = MakeSoftImageXRGB8(8, 8);
  ASSERT_GE(soft, 0);
  // A width of 0 is refused before anything is changed: the mode set next still counts as the
  // current one.
  EXPECT_EQ(SetMainScreenMode(0, 480, 16, 0), -1);
  EXPECT_EQ(SetMainScreenMode(640, 480, 32, 0), 0);
  EXPECT_EQ(test_support::ReadLog().find("画面モード変更処理を開始します"), std::string::npos);
  ASSERT_EQ(SetMainScreenMode(800, 600, 32, 0), 0);
  const std::string log = test_support::ReadLog();
  const size_t start = log.find("画面モード変更処理を開始します");
  ASSERT_NE(start, std::string::npos);
  // Searching from `start` makes sure that the message of success follows the one that announces
  // the change.
  EXPECT_NE(log.find("画面モード変更処理は正常に終了しました", start), std::string::npos);
  EXPECT_EQ(IsGraphHandleLive(graph), 0);
  EXPECT_EQ(DeleteSoftImageHandle(soft), -1);
  int width = 0, height = 0;
  GetScreenSizeAndDepth(&width, &height, nullptr);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  const int again = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  // (640, 480) lies just outside the old screen, and 160 x 120 pixels from there end exactly at
  // 800 x 600, so the picture fills the newly gained corner.
  ASSERT_EQ(DrawGraphAt(640, 480, again, 0), 0);
  const Capture c = Present();
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.height, 600);
  EXPECT_EQ(CountDifferences(c, Expected("im_rgb.png"), 640, 480), 0);
  SetMainScreenMode(640, 480, 32, 0);
}

// The smaller of the two factors decides. 800 x 600 on 1920 x 1080 gives 2.4 and 1.8, so the
// result is 1440 x 1080, with (1920 - 1440) / 2 = 240 columns free on the left.
TEST(GraphicsScaling, RectanglesOnTheDisplay) {
  GraphicsRect r;
  ASSERT_EQ(Graphics_Screen_ComputeScalingRect(800, 600, 1920, 1080, &r), 0);
  EXPECT_EQ(r.left, 240);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1680);
  EXPECT_EQ(r.bottom, 1080);
  // Here the width decides: factor 2 gives 1280 x 960 and leaves 32 rows above and below.
  ASSERT_EQ(Graphics_Screen_ComputeScalingRect(640, 480, 1280, 1024, &r), 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.bottom, 992);
}

// A row of 321 pixels at 16 bits takes 642 bytes, but GDI bitmap rows are padded to a multiple of
// four, 644. Ignoring the two extra bytes would slide each row one pixel further than the last.
TEST_F(GraphicsScreen, OddWidthSixteenBitScreenShowsNoShear) {
  ASSERT_EQ(SetMainScreenMode(321, 240, 16, 0), 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  const Rgba picture = Expected("im_rgb.png");
  const std::vector<uint8_t> bytes = Fixture("im_rgb.png");
  const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
  // 161 + 160 = 321 and 120 + 120 = 240: the picture reaches the odd last column and the bottom
  // row, where a shear would be largest.
  ASSERT_EQ(DrawGraphAt(161, 120, graph, 0), 0);
  const Capture c = Present();
  ASSERT_EQ(c.width, 321);
  // Each channel as RGB565 keeps it, within what widening back to 8 bits adds.
  int distant = 0;
  for (int y = 0; y < picture.height && y + 120 < 240; ++y)
    for (int x = 0; x + 161 < 321; ++x) {
      const uint32_t want = ExpectedPixel(picture, x, y), got = c.At(161 + x, 120 + y);
      for (int shift : {0, 8, 16})
        distant += std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)) > 8;
    }
  EXPECT_EQ(distant, 0);
  SetMainScreenMode(640, 480, 32, 0);
}

// Mirroring belongs to one load and is not kept with the graph: a plain reload into the same
// handle must show the picture the right way round.
TEST_F(GraphicsScreen, MirroredLoadsAndReloads) {
  const Rgba picture = Expected("im_rgb.png");
  CopyFixtureTo("im_rgb.png", L"picture.png");
  const int mirrored = LoadImageToGraphWithOptions("picture.png", 1, 1, 0);
  ASSERT_GE(mirrored, 0);
  ASSERT_EQ(DrawGraphAt(0, 0, mirrored, 0), 0);
  Capture c = Present();
  int differences = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) differences += c.At(x, y) != ExpectedPixel(picture, 159 - x, y);
  EXPECT_EQ(differences, 0);
  // Reloaded from the file without mirroring; refused while a queued load is pending.
  ASSERT_EQ(ReloadGraphFromFile("picture.png", mirrored, 0), 0);
  ASSERT_EQ(DrawGraphAt(0, 0, mirrored, 0), 0);
  EXPECT_EQ(CountDifferences(Present(), picture, 0, 0), 0);
  ASyncLoad_SetUseFlag(1);
  const int queued = LoadImageToGraph("picture.png", 0);
  ASSERT_GE(queued, 0);
  // The queued load may already have finished by now, in which case a reload would be allowed, so
  // the refusal is checked only while the load is pending.
  if (Handle_IsASyncLoading(queued) > 0) {
    EXPECT_EQ(ReloadGraphFromFile("picture.png", queued, 0), -1);
  }
  ASyncLoad_SetUseFlag(0);
  // Must show the whole picture: the refused reload may not have harmed the load that was still
  // queued.
  ASSERT_EQ(DrawGraphAt(0, 0, queued, 0), 0);
  EXPECT_EQ(CountDifferences(Present(), picture, 0, 0), 0);
}
