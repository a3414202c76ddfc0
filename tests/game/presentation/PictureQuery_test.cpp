// Picture properties by kind and the point-inside test, by table and with
// the real mouse moved by xdotool over a turned picture in the game window.
#include <gtest/gtest.h>

#include <windows.h>

#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "PictureTestSupport.h"
#include "Support/XDoTool.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"
#include "base/GameInput.h"
#include "data/MapState.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureQuery.h"
#include "presentation/PictureRender.h"

namespace {

using namespace picture_test;

Game_Picture Placed(double x, double y, int w, int h) {
  Game_Picture p;
  p.isHidden = false;
  p.pictureNumber = 1;
  p.positionX.target = p.positionX.start = x, p.positionY.target = p.positionY.start = y;
  p.partWidth = p.previousPartWidth = w, p.partHeight = p.previousPartHeight = h;
  p.opacity.target = p.opacity.start = 255;
  return p;
}

TEST(PictureQuery, KindsAnswerFromTheRecord) {
  ResetGame();
  Game_Picture p = Placed(300, 40, 32, 16);
  p.isMapLinked = true;
  Map.scrollX = 401;
  Map.scrollY = 8;
  EXPECT_EQ(GetPictureInfo(p, 0), 200);
  EXPECT_EQ(GetPictureInfo(p, 1), 38);
  EXPECT_EQ(GetPictureInfo(p, 2), 32);
  EXPECT_EQ(GetPictureInfo(p, 3), 16);
  p.zoomY.target = p.zoomY.start = 250;
  EXPECT_EQ(GetPictureInfo(p, 7), 250);
  EXPECT_EQ(GetPictureInfo(p, 11), 100);
  EXPECT_EQ(GetPictureInfo(p, 12), 250);
  p.opacity.target = 200, p.opacity.start = 0, p.moveFramesLeft = 1, p.moveFramesTotal = 4;
  EXPECT_EQ(GetPictureInfo(p, 5), 150);
  for (int kind : {-1, 10, 13, 20, 23, 1000}) EXPECT_EQ(GetPictureInfo(p, kind), -1) << kind;
  // A fading picture is shown until its frames run out.
  p.eraseWhenMoved = true;
  EXPECT_EQ(GetPictureInfo(p, 9), 1);
  p.moveFramesLeft = 0;
  EXPECT_EQ(GetPictureInfo(p, 9), 0);
  p.eraseWhenMoved = false;
  p.isErased = true;
  EXPECT_EQ(GetPictureInfo(p, 9), 0);
  EXPECT_EQ(GetPictureInfo(p, 8), 0);
  // Window pictures answer their zoomed size.
  Game_Picture frame = Placed(0, 0, 8, 8);
  frame.isWindowPicture = true;
  frame.divisionsX = 60, frame.divisionsY = 30, frame.zoomX.target = 150;
  EXPECT_EQ(GetPictureInfo(frame, 2), 90);
  EXPECT_EQ(GetPictureInfo(frame, 3), 30);
  // Corners, interpolated and scrolled, without the wrap.
  Game_Picture quad = Placed(0, 0, 10, 10);
  quad.isFourCorner = true;
  SetStillCorners(quad, {0, 100, 0, 100}, {10, 10, 60, 60});
  quad.wrapOffsetX = 1000;
  EXPECT_EQ(GetPictureInfo(quad, 0), 1050);
  EXPECT_EQ(GetPictureInfo(quad, 15), 100);
  EXPECT_EQ(GetPictureInfo(quad, 20), 60);
  // By number: a missing picture.
  EXPECT_EQ(GetPictureInfoByNumber(77, 0), -1);
  EXPECT_EQ(GetPictureInfoByNumber(77, 9), 0);
}

TEST(PictureQuery, PointInsideTurnedAndFourCornerPictures) {
  ResetGame();
  Game_Picture bar = Placed(100, 100, 40, 10);
  bar.angle.target = bar.angle.start = 900;
  struct Probe {
    int x, y;
    bool inside;
  };
  // The bar stands upright about (120, 105): x 115-125, y 85-125.
  // The vector lengths are truncated before the angles are taken, so a point
  // close to a long edge (120, 90) already counts as outside.
  for (const Probe& probe : {Probe{120, 95, true}, Probe{118, 120, true}, Probe{120, 90, false},
                             Probe{105, 105, false}, Probe{135, 102, false}, Probe{120, 130, false}})
    EXPECT_EQ(IsPointOnPicture(bar, probe.x, probe.y), probe.inside) << probe.x << "," << probe.y;
  // Data before version 230 tests the unturned box.
  Game_DataVersion = 229;
  EXPECT_TRUE(IsPointOnPicture(bar, 105, 105));
  EXPECT_FALSE(IsPointOnPicture(bar, 120, 95));
  Game_DataVersion = 320;
  // On a corner: a zero-length vector, no failure.
  IsPointOnPicture(bar, 115, 85);
  // A bow-tie: corners crossed; hit where a triangle covers the point.
  Game_Picture tie = Placed(0, 0, 10, 10);
  tie.isFourCorner = true;
  SetStillCorners(tie, {0, 100, 100, 0}, {0, 0, 100, 100});
  EXPECT_TRUE(IsPointOnPicture(tie, 50, 20));
  EXPECT_TRUE(IsPointOnPicture(tie, 50, 80));
  EXPECT_FALSE(IsPointOnPicture(tie, 200, 50));
}

TEST(PictureQuery, MouseOverATurnedPictureInTheWindow) {
  BaseFunc_SetCharCodeFormat(65001);
  Window_SetWindowModeFlag(1);
  SetHardwareRenderingAllowed(0);
  ASSERT_EQ(Library_Initialize(), 0);
  ResetGame();
  std::filesystem::remove_all("Data");
  WriteSolid("bar.png", 120, 20, 0xFFFFFF);
  Game_PictureArgs a = At(200, 200);
  a.angle = 900;
  ShowPictureRange(1, 1, "bar.png", a, false);
  ASSERT_FALSE(Picture(1).isErased);
  const RECT client = WindowState.clientRect;
  const auto over = [&](int x, int y) {
    test_support::XDo(L"mousemove " + std::to_wstring(client.left + x) + L" " + std::to_wstring(client.top + y));
    int mouse = -1;
    // Polled until the move arrives: late on a loaded machine.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
      Library_PumpMessages();
      Sleep(17);
      PollInput(GameInput, MapState.input);
      if (GameInput.mouseX == x && GameInput.mouseY == y) break;
    }
    EXPECT_EQ(GameInput.mouseX, x);
    mouse = GetPictureInfoByNumber(1, 8);
    return mouse;
  };
  // The 120 x 20 bar turned upright about (260, 210): x 250-270, y 150-270.
  EXPECT_EQ(over(260, 160), 1);
  EXPECT_EQ(over(262, 265), 1);
  EXPECT_EQ(over(210, 205), 0);
  EXPECT_EQ(over(300, 210), 0);
  PictureList.Clear(true);
  Library_Terminate();
}

}  // namespace
