/*
 * Exercises the graph handle layer through its public calls and through direct reads of the
 * entries behind the handles. The base fixture starts the graphics library in software mode for
 * each test and shuts it down afterwards, and a derived fixture adds a pool of loader threads
 * around that. Software graphs are filled with a pixel pattern that encodes coordinates, so a
 * derived view can be checked by reading its pixels. Texture splitting needs no device: a helper
 * builds a source image and its texture layout by hand, then asks the library for the draw pieces.
 * Reference counts and the allocation count show when shared images and reload data are released.
 */
#include "Graphics/GraphicsHandle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/ASyncLoad.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Core/Memory.h"
#include "Windows/LibraryWin.h"

using namespace test_support;

namespace {

// With length -1 the converted count includes the terminator, so n - 1 drops it. A failed
// conversion gives n = 0 and an empty string, which is also the result for text that needs more
// than the 512 bytes.
std::string Utf8(const wchar_t* text) {
  char buffer[512];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return std::string(buffer, n > 0 ? n - 1 : 0);
}

// Passing 1 returns the entry even while its creation is still queued, without completing the
// load; the asynchronous tests depend on this to see a null source first. The public lookups do
// complete it.
GraphHandleEntry* Entry(int handle) { return Graphics_Image_GetGraphEntry(handle, 1); }

// The graphics core started and ended around each test, in software mode on
// a 32-bit 640 x 480 screen.
class Graphs : public ::testing::Test {
 protected:
  // The screen mode and the default creation settings are in place before the library starts. A
  // failed assertion here makes googletest skip the test body but still run TearDown.
  void SetUp() override {
    SetMainScreenMode(640, 480, 32, 60);
    Graphics_Image_CreateSettings = GraphCreateSettings{};
    ASSERT_EQ(Graphics_Initialize(), 0);
  }
  void TearDown() override {
    // The draw target is moved off any graph a test selected before the graphs go away.
    SetActiveDrawScreen(-2);
    Graphics_Shutdown();
    // The texture limits are a global that the piece tests overwrite; clearing them keeps one
    // test's limits from reaching the next.
    Graphics_Image_TextureCaps = GraphicsTextureCaps{};
  }
  // A software graph whose pixel (x, y) holds y << 16 | x.
  int PatternGraph(int width, int height) {
    int handle = CreateBlankGraph(width, height, 0);
    // A fatal assertion cannot be used in a function that returns a value, hence EXPECT here.
    EXPECT_GE(handle, 0);
    const MEMIMG& image = Entry(handle)->memImg;
    // Pixel (3, 2), for example, holds 0x00020003, so any value read back through a view tells
    // which source pixel it came from.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        *reinterpret_cast<uint32_t*>(MemImgPixelAddress(&image, x, y)) = static_cast<uint32_t>(y << 16 | x);
    return handle;
  }
  static uint32_t Pixel(int handle, int x, int y) {
    return *reinterpret_cast<const uint32_t*>(MemImgPixelAddress(&Entry(handle)->memImg, x, y));
  }
};

}  // namespace

TEST_F(Graphs, StartUpRegistersTheGraphRelatedKindsAndShutdownEndsThem) {
  const struct {
    int type;
    const wchar_t* name;
    int maximum;
  } kinds[] = {{HandleType_Graph, L"Graph", 0x40000},
               {HandleType_Shader, L"Shader", 4096},
               {HandleType_ShaderConstantBuffer, L"ShaderConstantBuffer", 0x8000},
               {HandleType_VertexBuffer, L"VertexBuffer", 0x4000},
               {HandleType_IndexBuffer, L"IndexBuffer", 0x4000},
               {HandleType_ShadowMap, L"ShadowMap", 8192}};
  for (const auto& kind : kinds) {
    const HandleManager& manager = Handle_State.managers[kind.type];
    EXPECT_TRUE(manager.initialised) << kind.type;
    EXPECT_STREQ(manager.name, kind.name);
    EXPECT_EQ(manager.maximum, kind.maximum);
  }
  // A new graph slot has room for four draw pieces inline; an entry that needs more has to grow.
  EXPECT_EQ(Handle_State.managers[HandleType_Graph].dataSize, GraphHandleEntry_Size(4));
  // The fonts and the masks start with the graphics, and end with them.
  for (const int kind : {HandleType_Font, HandleType_Mask}) EXPECT_TRUE(Handle_State.managers[kind].initialised) << kind;
  // A second start while started registers nothing.
  EXPECT_EQ(Graphics_Initialize(), 0);

  int handle = CreateBlankGraph(8, 8, 0);
  EXPECT_EQ(handle & Handle_TypeMask, HandleType_Graph << Handle_TypeShift);
  EXPECT_EQ(IsGraphHandleLive(handle), 1);
  EXPECT_EQ(GetGraphHandleCount(), 1);
  // Registration clears the flag to 0 and shutdown then writes 1, so the odd start value cannot be
  // mistaken for either result.
  int32_t lost = -5;
  RegisterGraphLostFlag(handle, &lost);
  Graphics_Shutdown();
  EXPECT_EQ(lost, 1);
  for (const auto& kind : kinds) EXPECT_FALSE(Handle_State.managers[kind.type].initialised) << kind.type;
  for (const int kind : {HandleType_Font, HandleType_Mask}) EXPECT_FALSE(Handle_State.managers[kind].initialised) << kind;
  EXPECT_EQ(IsGraphHandleLive(handle), 0);
  // The fixture's TearDown expects a started library, so it is started again after the shutdown
  // under test.
  ASSERT_EQ(Graphics_Initialize(), 0);
}

TEST_F(Graphs, OnlyLiveGraphHandlesAreAccepted) {
  int graph = CreateBlankGraph(4, 4, 0);
  int shader = Handle_Create(HandleType_Shader, 0, -1);
  ASSERT_GE(shader, 0);
  // Besides the screen numbers and 0, the list holds a live handle of another kind, the number
  // next to a live graph, and the live graph's own number with one check bit flipped, which must
  // not pass for the graph itself.
  const int values[] = {-1, -2, -4, shader, graph + 1, graph ^ (1 << Handle_CheckShift), 0};
  for (int value : values) {
    EXPECT_EQ(IsGraphHandleLive(value), 0) << std::hex << value;
    EXPECT_EQ(Graphics_Image_GetGraphEntry(value, 0), nullptr);
    EXPECT_EQ(SetGraphLibraryOwned(value, 1), -1);
    EXPECT_EQ(RegisterGraphLostFlag(value, nullptr), -1);
    EXPECT_EQ(DeriveGraphFromRect(0, 0, 1, 1, value), -1);
  }
  // DeleteGraphHandle deletes handles of any kind.
  EXPECT_EQ(DeleteGraphHandle(shader), 0);
  EXPECT_EQ(Handle_GetHeader(shader), nullptr);
  // Still one graph: none of the refused calls created or deleted anything.
  EXPECT_EQ(GetGraphHandleCount(), 1);
}

TEST_F(Graphs, SizeQueriesForScreensAndGraphs) {
  SetMainScreenMode(800, 600, 32, 60);
  int w = 0, h = 0;
  EXPECT_EQ(GetGraphSizeInfo(-2, &w, &h), 0);
  // Width and height are packed into one number so a single comparison checks both: 800 x 600
  // gives 8000600.
  EXPECT_EQ(w * 10000 + h, 800 * 10000 + 600);
  w = h = 0;
  EXPECT_EQ(GetGraphSizeInfo(-4, &w, &h), 0);
  EXPECT_EQ(w * 10000 + h, 800 * 10000 + 600);
  EXPECT_EQ(GetGraphTextureSizeInfo(-2, &w, &h), -1);
  EXPECT_EQ(GetGraphTextureSizeInfo(-4, &w, &h), -1);
  int graph = CreateBlankGraph(33, 7, 0);
  // Either output pointer may be null, and the other one is still filled.
  EXPECT_EQ(GetGraphSizeInfo(graph, &w, nullptr), 0);
  EXPECT_EQ(GetGraphSizeInfo(graph, nullptr, &h), 0);
  EXPECT_EQ(w * 10000 + h, 33 * 10000 + 7);
  w = h = 0;
  // Software graphs have no textures: their own size.
  EXPECT_EQ(GetGraphTextureSizeInfo(graph, &w, &h), 0);
  EXPECT_EQ(w * 10000 + h, 33 * 10000 + 7);
  EXPECT_EQ(GetGraphSizeInfo(-3, &w, &h), -1);
  // A shadow map answers both queries with its size, -1 by -1 until it is set.
  const int shadowMap = Handle_Create(HandleType_ShadowMap, 0, -1);
  ASSERT_NE(Graphics_ShadowMap_GetEntry(shadowMap, 0), nullptr);
  EXPECT_EQ(GetGraphSizeInfo(shadowMap, &w, &h), 0);
  // An unset size of -1 by -1 packs to -10001.
  EXPECT_EQ(w * 10000 + h, -1 * 10000 - 1);
  Graphics_ShadowMap_GetEntry(shadowMap, 0)->width = 256;
  Graphics_ShadowMap_GetEntry(shadowMap, 0)->height = 128;
  EXPECT_EQ(GetGraphSizeInfo(shadowMap, &w, &h), 0);
  EXPECT_EQ(w * 10000 + h, 256 * 10000 + 128);
  w = h = 0;
  EXPECT_EQ(GetGraphTextureSizeInfo(shadowMap, &w, &h), 0);
  EXPECT_EQ(w * 10000 + h, 256 * 10000 + 128);
  EXPECT_EQ(Handle_Delete(shadowMap), 0);
  EXPECT_EQ(GetGraphSizeInfo(shadowMap, &w, &h), -1);
}

TEST_F(Graphs, IntegerRectanglesAreCheckedAndClippedToTheSource) {
  int source = PatternGraph(64, 32);
  // Only the right and bottom edges clip; a start outside the source or a size of zero or less is
  // refused. At x = 60 a width of 10 keeps 64 - 60 = 4 columns, and at y = 30 a height of 100
  // keeps 2 rows. In the last row 1 + 0x7FFFFFFF does not fit an int, so the limit must hold
  // without relying on that sum.
  const struct {
    int x, y, width, height;
    int expectedWidth, expectedHeight;  // -1: refused
  } cases[] = {
      {0, 0, 64, 32, 64, 32},
      {8, 4, 16, 8, 16, 8},
      {60, 0, 10, 5, 4, 5},
      {0, 30, 5, 100, 5, 2},
      {63, 31, 1, 1, 1, 1},
      {64, 0, 1, 1, -1, -1},
      {0, 32, 1, 1, -1, -1},
      {-1, 0, 4, 4, -1, -1},
      {0, -1, 4, 4, -1, -1},
      {0, 0, 0, 5, -1, -1},
      {0, 0, 5, 0, -1, -1},
      {2, 2, -3, 4, -1, -1},
      {1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 63, 31},
  };
  for (const auto& c : cases) {
    // Taken before the call, so a refused rectangle can be shown to leave no handle behind.
    const int count = GetGraphHandleCount();
    int derived = DeriveGraphFromRect(c.x, c.y, c.width, c.height, source);
    if (c.expectedWidth < 0) {
      EXPECT_EQ(derived, -1) << c.x << "," << c.y << " " << c.width << "x" << c.height;
      EXPECT_EQ(GetGraphHandleCount(), count);
      continue;
    }
    ASSERT_GE(derived, 0) << c.x << "," << c.y;
    int w = 0, h = 0;
    GetGraphSizeInfo(derived, &w, &h);
    EXPECT_EQ(w, c.expectedWidth) << c.x << "," << c.y;
    EXPECT_EQ(h, c.expectedHeight) << c.x << "," << c.y;
    const GraphHandleEntry* entry = Entry(derived);
    // The view points at the same source image and the same pixel memory as its parent; nothing is
    // copied.
    EXPECT_EQ(entry->source, Entry(source)->source);
    EXPECT_EQ(entry->memImg.Base, Entry(source)->memImg.Base);
    EXPECT_EQ(entry->widthF, static_cast<float>(c.expectedWidth));
    // Shares the pixels: its top-left pixel is the source's (x, y).
    EXPECT_EQ(Pixel(derived, 0, 0), static_cast<uint32_t>(c.y << 16 | c.x));
    // The last pixel proves the clipped size as well: for the view at (60, 0) clipped to 4 x 5 it
    // is source pixel (63, 4).
    EXPECT_EQ(Pixel(derived, w - 1, h - 1), static_cast<uint32_t>((c.y + h - 1) << 16 | (c.x + w - 1)));
    DeleteGraphHandle(derived);
  }
}

TEST_F(Graphs, FloatRectanglesKeepTheirFractions) {
  int source = PatternGraph(64, 32);
  // The fractional values decide the outcome: 64 - 60.5 leaves 3.5 and 64 - 63.75 leaves 0.25. In
  // the refused rows the integer values alone would be valid, so the refusal comes from the float
  // start or width.
  const struct {
    int x;
    float xf;
    int width;
    float widthF;
    int result;
    float expectedWidthF;
  } cases[] = {
      {2, 2.5f, 10, 10.5f, 0, 10.5f}, {60, 60.5f, 10, 10.0f, 0, 3.5f}, {0, 63.75f, 1, 1.0f, 0, 0.25f},
      {0, 64.0f, 1, 1.0f, -1, 0},     {0, -0.5f, 1, 1.0f, -1, 0},      {0, 1.0f, 1, 0.0f, -1, 0},
  };
  for (const auto& c : cases) {
    // The leading 1 selects the float rectangle. The vertical part is the same for every case,
    // 3.25 to 8.0, and lies well inside the 32 rows.
    int derived = DeriveGraphFromRectF(1, c.x, c.xf, 3, 3.25f, c.width, c.widthF, 4, 4.75f, source, 0);
    if (c.result < 0) {
      EXPECT_EQ(derived, -1) << c.xf;
      continue;
    }
    ASSERT_GE(derived, 0) << c.xf;
    const GraphHandleEntry* entry = Entry(derived);
    EXPECT_EQ(entry->xf, c.xf);
    EXPECT_EQ(entry->yf, 3.25f);
    EXPECT_EQ(entry->widthF, c.expectedWidthF) << c.xf;
    EXPECT_EQ(entry->heightF, 4.75f);
    EXPECT_EQ(entry->x, c.x);
    EXPECT_EQ(entry->loadXF, c.xf);
    // The software view takes the integer rectangle.
    EXPECT_EQ(Pixel(derived, 0, 0), static_cast<uint32_t>(3 << 16 | c.x));
    DeleteGraphHandle(derived);
  }
}

TEST_F(Graphs, DerivedPositionsAddUpAndFlagsFollowTheSource) {
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  param.neverDelete = 1;
  int source = Graphics_Image_MakeGraphHandle(&param, 64, 32, 0, 0, 0, 0, 0);
  ASSERT_GE(source, 0);
  // Set on the source to show that ownership by the library is not passed on to derived graphs,
  // while neverDelete is.
  SetGraphLibraryOwned(source, 1);
  int first = DeriveGraphFromRect(10, 5, 40, 20, source);
  int second = DeriveGraphFromRect(3, 2, 8, 8, first);
  ASSERT_GE(second, 0);
  const GraphHandleEntry* entry = Entry(second);
  // Offsets accumulate down the chain to positions in the source image: 10 + 3 = 13 and 5 + 2 = 7.
  EXPECT_EQ(entry->x, 13);
  EXPECT_EQ(entry->y, 7);
  EXPECT_EQ(entry->loadX, 13);
  EXPECT_EQ(entry->loadYF, 7.0f);
  EXPECT_EQ(entry->neverDelete, 1);
  EXPECT_EQ(entry->libraryOwned, 0);
  // One reference each for source, first and second; second refers to the image itself, not to
  // first.
  EXPECT_EQ(entry->source->refCount, 3);
  // A derived graph of a derived graph may not reach past its parent.
  EXPECT_EQ(DeriveGraphFromRect(40, 0, 1, 1, first), -1);
}

TEST_F(Graphs, DeletingInAnyOrderKeepsTheSharedImageUntilTheLastView) {
  // Each row lists indices into graphs in the order of deletion: 0 is the original, 1 a view of it
  // and 2 a view of that view.
  const int order[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}};
  const int blocks = Memory_GetAllocCount();
  for (const auto& o : order) {
    int graphs[3];
    graphs[0] = PatternGraph(16, 16);
    graphs[1] = DeriveGraphFromRect(4, 4, 8, 8, graphs[0]);
    graphs[2] = DeriveGraphFromRect(2, 2, 4, 4, graphs[1]);
    // The pointer is kept because any handle, the original included, may go first. It may be read
    // only while at least one view is left.
    GraphSourceImage* source = Entry(graphs[0])->source;
    EXPECT_EQ(source->refCount, 3);
    EXPECT_EQ(source->memImg.Base->RefCount, 4);  // the image and three views
    for (int step = 0; step < 2; ++step) {
      DeleteGraphHandle(graphs[o[step]]);
      // Two references remain after the first deletion and one after the second.
      EXPECT_EQ(source->refCount, 2 - step);
      // The graphs left still read the shared pixels.
      for (int g : graphs) {
        if (!Handle_GetHeader(g)) continue;
        // The entry's x and y are source positions, so they predict the pattern. The innermost
        // view starts at 4 + 2 = 6 and reads 6 << 16 | 6.
        EXPECT_EQ(Pixel(g, 0, 0), static_cast<uint32_t>(Entry(g)->y << 16 | Entry(g)->x));
      }
    }
    DeleteGraphHandle(graphs[o[2]]);
    // Back at the starting count, so the last deletion released the shared image and no entry
    // leaked a block.
    EXPECT_EQ(Memory_GetAllocCount(), blocks);
  }
}

TEST_F(Graphs, TheSharedReloadSourceIsFreedWithTheLastGraph) {
  const int blocks = Memory_GetAllocCount();
  int source = CreateBlankGraph(16, 16, 0);
  // Allocated with the library's own allocator, because deleting the last graph frees it and the
  // final count must balance. The reference set by hand stands for the source graph.
  auto* reload = static_cast<GraphReloadSource*>(Memory_AllocZero(sizeof(GraphReloadSource), __FILE__, __LINE__));
  reload->filePath = L"Data/picture.png";
  reload->refCount = 1;
  Entry(source)->reloadSource = reload;
  int derived = DeriveGraphFromRect(0, 0, 4, 4, source);
  EXPECT_EQ(Entry(derived)->reloadSource, reload);
  EXPECT_EQ(reload->refCount, 2);
  DeleteGraphHandle(source);
  // Still readable here, since the derived graph holds the remaining reference.
  EXPECT_EQ(reload->refCount, 1);
  DeleteGraphHandle(derived);
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST_F(Graphs, TheLostFlagIsClearedOnRegistrationAndSetOnDeletion) {
  int32_t flag = 7;
  int32_t other = 7;
  int first = CreateBlankGraph(4, 4, 0);
  int second = CreateBlankGraph(4, 4, 0);
  EXPECT_EQ(RegisterGraphLostFlag(first, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(RegisterGraphLostFlag(second, &other), 0);
  // Registering null detaches the earlier variable, so deleting the graph leaves other at the 0
  // that registration wrote.
  EXPECT_EQ(RegisterGraphLostFlag(second, nullptr), 0);
  DeleteGraphHandle(first);
  DeleteGraphHandle(second);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(other, 0);
}

TEST_F(Graphs, DeleteAllGraphsKeepsProtectedGraphsAndNotifiesTheOthers) {
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  param.neverDelete = 1;
  int kept = Graphics_Image_MakeGraphHandle(&param, 4, 4, 0, 0, 0, 0, 0);
  // A graph created while the switch is 0 survives DeleteAllGraphs without having neverDelete set.
  // The switch goes back to 1 at once so the next graphs are ordinary ones.
  SetGraphCreateSwitch(0);
  int keptUnlessShutdown = CreateBlankGraph(4, 4, 0);
  SetGraphCreateSwitch(1);
  int plain = CreateBlankGraph(4, 4, 0);
  int internal = CreateBlankGraph(4, 4, 0);
  SetGraphLibraryOwned(internal, 1);
  // Inherits neverDelete from its parent and survives with it.
  int derivedFromKept = DeriveGraphFromRect(0, 0, 2, 2, kept);
  int shadowMap = Handle_Create(HandleType_ShadowMap, 0, -1);

  int32_t notify[3] = {0, 0, 0};
  Handle_SetDeleteNotifyVariable(plain, &notify[0]);
  Handle_SetDeleteNotifyVariable(internal, &notify[1]);
  Handle_SetDeleteNotifyVariable(kept, &notify[2]);
  EXPECT_EQ(DeleteAllGraphs(), 0);
  // This notification writes -1 into the variable, unlike the lost flag, which becomes 1.
  EXPECT_EQ(notify[0], -1);
  EXPECT_EQ(notify[1], -1);
  EXPECT_EQ(notify[2], 0);
  EXPECT_EQ(IsGraphHandleLive(plain), 0);
  EXPECT_EQ(IsGraphHandleLive(internal), 0);
  EXPECT_EQ(IsGraphHandleLive(kept), 1);
  EXPECT_EQ(IsGraphHandleLive(keptUnlessShutdown), 1);
  EXPECT_EQ(IsGraphHandleLive(derivedFromKept), 1);
  EXPECT_EQ(Handle_GetHeader(shadowMap), nullptr);
  // The three left are kept, keptUnlessShutdown and derivedFromKept; the shadow map was deleted
  // along with the plain graphs.
  EXPECT_EQ(GetGraphHandleCount(), 3);
  // The kept graph outlives this frame: the shutdown must not write into it.
  Handle_SetDeleteNotifyVariable(kept, nullptr);
}

// Either flag alone is enough to keep a graph. The filter is handed the header and reads the flags
// of the entry around it, so a local entry without a handle will do.
TEST_F(Graphs, TheKeepFilterReadsBothFlags) {
  const struct { int neverDelete, keepUnlessShutdown, keep; } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (const auto& c : cases) {
    GraphHandleEntry entry{};
    entry.neverDelete = c.neverDelete;
    entry.keepUnlessShutdown = c.keepUnlessShutdown;
    EXPECT_EQ(Graphics_Image_KeepOnDeleteAll(&entry.header), c.keep);
  }
}

TEST_F(Graphs, SystemGraphsAreDeletedBeforeARestore) {
  std::vector<int> internal, other;
  for (int i = 0; i < 6; ++i) {
    int graph = CreateBlankGraph(4, 4, 0);
    // Graphs 0, 2 and 4 become library owned, so owned and ordinary graphs alternate in the order
    // of creation.
    if (i % 2 == 0) {
      SetGraphLibraryOwned(graph, 1);
      internal.push_back(graph);
    } else {
      other.push_back(graph);
    }
  }
  // The last used slot goes first in its turn; the walk re-reads the end.
  SetGraphLibraryOwned(other.back(), 1);
  internal.push_back(other.back());
  other.pop_back();
  EXPECT_EQ(Graphics_Image_DeleteSystemGraphs(), 0);
  for (int graph : internal) EXPECT_EQ(IsGraphHandleLive(graph), 0);
  for (int graph : other) EXPECT_EQ(IsGraphHandleLive(graph), 1);
  EXPECT_EQ(SetGraphLibraryOwned(other[0], 0), 0);
}

TEST_F(Graphs, DeletingTheDrawScreenGraphSelectsTheFrontScreen) {
  int graph = CreateBlankGraph(32, 32, 0);
  ASSERT_EQ(SetActiveDrawScreen(graph), 0);
  EXPECT_EQ(GetActiveDrawScreen(), graph);
  int other = CreateBlankGraph(8, 8, 0);
  // Deleting a graph that is not the target must leave the selection alone.
  DeleteGraphHandle(other);
  EXPECT_EQ(GetActiveDrawScreen(), graph);
  DeleteGraphHandle(graph);
  EXPECT_EQ(GetActiveDrawScreen(), -4);
  EXPECT_EQ(SetActiveDrawScreen(graph), -1);
}

TEST_F(Graphs, TheDumpLineNamesSizePositionAndFile) {
  int source = CreateBlankGraph(64, 32, 0);
  int derived = DeriveGraphFromRect(8, 4, 16, 8, source);
  Graphics_Image_DumpGraphHandle(&Entry(derived)->header);
  auto* reload = static_cast<GraphReloadSource*>(Memory_AllocZero(sizeof(GraphReloadSource), __FILE__, __LINE__));
  reload->filePath = L"画像/a.png";
  reload->refCount = 1;
  // Attached only after the derived graph was made and dumped, so the derived line reads File:None
  // while the source line names the path.
  Entry(source)->reloadSource = reload;
  Graphics_Image_DumpGraphHandle(&Entry(source)->header);
  char expected[128];
  std::snprintf(expected, sizeof expected, "Handle:0x%08x Size:16x8 UsePos:8,4 File:None", derived);
  EXPECT_NE(ReadLog().find(expected), std::string::npos) << expected;
  std::snprintf(expected, sizeof expected, "Handle:0x%08x Size:64x32 UsePos:0,0 File:", source);
  // The log is searched as UTF-8, so the wide path is converted before it is appended to the
  // expected text.
  EXPECT_NE(ReadLog().find(expected + Utf8(L"画像/a.png")), std::string::npos);
}

// Hardware graphs laid out by hand over textures: the pieces a draw walks.
namespace {

// One image size with its texture limits, a rectangle in it and the pieces expected for that
// rectangle. In a piece, u0 and v0 belong to the top-left corner, u1 and v1 to the bottom-right.
struct PieceCase {
  int imageWidth, imageHeight;
  GraphicsTextureCaps caps;
  int useFloat;
  float x, y, width, height;  // the derived rectangle; integer mode truncates
  struct Piece {
    int destX, destY, sourceX, sourceY, width, height;
    float u0, v0, u1, v1;
  };
  std::vector<Piece> pieces;
};

// A graph over a hardware source image laid out as the creation does.
int HardwareGraph(int width, int height) {
  GraphSourceTexture layout[GraphSourceTextureMax];
  // The layout goes into a local array first, because its count decides the size of the allocation
  // below.
  const int count = Graphics_Image_LayoutTextures(width, height, 0, 0, layout);
  EXPECT_GT(count, 0);
  // The texture records follow the image in the same block, so the block is released as one and
  // textures must never be freed on its own.
  auto* source = static_cast<GraphSourceImage*>(Memory_AllocZero(
      sizeof(GraphSourceImage) + sizeof(GraphSourceTexture) * static_cast<size_t>(count), __FILE__, __LINE__));
  source->refCount = 1;
  // Set explicitly, since the zeroed block would otherwise hold 0 here instead of -1.
  source->movieHandle = -1;
  source->format.usesTextures = 1;
  source->width = width;
  source->height = height;
  source->textureCount = count;
  source->textures = reinterpret_cast<GraphSourceTexture*>(source + 1);
  std::memcpy(source->textures, layout, sizeof(GraphSourceTexture) * static_cast<size_t>(count));
  int handle = Handle_Create(HandleType_Graph, 0, -1);
  GraphHandleEntry* entry = Entry(handle);
  entry->source = source;
  entry->width = width;
  entry->height = height;
  entry->widthF = static_cast<float>(width);
  entry->heightF = static_cast<float>(height);
  // Must come last: the pieces are computed from the entry's rectangle and the source's textures.
  EXPECT_EQ(Graphics_Image_BuildDrawPieces(handle, 0, 0), 0);
  return handle;
}

}  // namespace

TEST_F(Graphs, PiecesCoverTheGraphOnePerOverlappedTexture) {
  const GraphicsTextureCaps free2048{2048, 0, 0, 0};
  const GraphicsTextureCaps pow2{2048, 1, 0, 0};
  const GraphicsTextureCaps free64{64, 0, 0, 0};
  // A range crossing a texture edge is split there. Columns 2000 to 2099 give 2048 - 2000 = 48 in
  // the first texture and 52 in the second, whose u ends at 52 / 1024. The coordinates are
  // fractions of the texture's size, so 640 of 1024 gives 0.625.
  const std::vector<PieceCase> cases = {
      // 640 x 480 in one 1024 x 512 texture.
      {640, 480, pow2, 0, 0, 0, 640, 480, {{0, 0, 0, 0, 640, 480, 0, 0, 0.625f, 0.9375f}}},
      // 3000 wide: textures of 2048 and 1024.
      {3000,
       100,
       free2048,
       0,
       0,
       0,
       3000,
       100,
       {{0, 0, 0, 0, 2048, 100, 0, 0, 1, 1}, {2048, 0, 0, 0, 952, 100, 0, 0, 952.0f / 1024, 1}}},
      {3000,
       100,
       free2048,
       0,
       2000,
       10,
       100,
       50,
       {{0, 0, 2000, 10, 48, 50, 2000.0f / 2048, 0.1f, 1, 0.6f}, {48, 0, 0, 10, 52, 50, 0, 0.1f, 52.0f / 1024, 0.6f}}},
      {3000, 100, free2048, 0, 100, 0, 50, 100, {{0, 0, 100, 0, 50, 100, 100.0f / 2048, 0, 150.0f / 2048, 1}}},
      // Float mode: half a texel on each side of the seam still takes a whole one.
      {3000,
       100,
       free2048,
       1,
       2047.5f,
       0,
       1.0f,
       1.0f,
       {{0, 0, 2047, 0, 1, 1, 2047.5f / 2048, 0, 1, 0.01f}, {0, 0, 0, 0, 1, 1, 0, 0, 0.5f / 1024, 0.01f}}},
      // 100 lies in textures of 64, 32 and 4: a grid of 3 x 3.
      {100,
       100,
       free64,
       0,
       60,
       60,
       10,
       10,
       {{0, 0, 60, 60, 4, 4, 60.0f / 64, 60.0f / 64, 1, 1},
        {4, 0, 0, 60, 6, 4, 0, 60.0f / 64, 6.0f / 32, 1},
        {0, 4, 60, 0, 4, 6, 60.0f / 64, 0, 1, 6.0f / 32},
        {4, 4, 0, 0, 6, 6, 0, 0, 6.0f / 32, 6.0f / 32}}},
      {100,
       100,
       free64,
       0,
       95,
       0,
       5,
       1,
       {{0, 0, 31, 0, 1, 1, 31.0f / 32, 0, 1, 1.0f / 64}, {1, 0, 0, 0, 4, 1, 0, 0, 1, 1.0f / 64}}},
  };
  for (const PieceCase& c : cases) {
    // Set before the image is laid out, because the layout depends on these limits.
    Graphics_Image_TextureCaps = c.caps;
    int source = HardwareGraph(c.imageWidth, c.imageHeight);
    // A rectangle equal to the whole image tests the pieces of the source handle itself; any other
    // goes through a derived graph.
    int graph =
        c.x == 0 && c.y == 0 && c.width == c.imageWidth && c.height == c.imageHeight
            ? source
            : DeriveGraphFromRectF(c.useFloat, static_cast<int>(c.x), c.x, static_cast<int>(c.y), c.y,
                                   static_cast<int>(c.width), c.width, static_cast<int>(c.height), c.height, source, 0);
    ASSERT_GE(graph, 0) << c.imageWidth << " " << c.x;
    const GraphHandleEntry* entry = Entry(graph);
    ASSERT_EQ(entry->pieceCount, static_cast<int>(c.pieces.size())) << c.imageWidth << " " << c.x;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const GraphTexturePiece& p = entry->pieces[i];
      const PieceCase::Piece& e = c.pieces[i];
      EXPECT_EQ(p.destX, e.destX) << c.x << " piece " << i;
      EXPECT_EQ(p.destY, e.destY) << c.x << " piece " << i;
      EXPECT_EQ(p.sourceX, e.sourceX) << c.x << " piece " << i;
      EXPECT_EQ(p.sourceY, e.sourceY) << c.x << " piece " << i;
      EXPECT_EQ(p.width, e.width) << c.x << " piece " << i;
      EXPECT_EQ(p.height, e.height) << c.x << " piece " << i;
      // Vertex 0 is the top-left corner and 3 the bottom-right; 1 is the top-right and 2 the
      // bottom-left.
      EXPECT_FLOAT_EQ(p.vertices[0].u, e.u0) << c.x << " piece " << i;
      EXPECT_FLOAT_EQ(p.vertices[0].v, e.v0) << c.x << " piece " << i;
      EXPECT_FLOAT_EQ(p.vertices[3].u, e.u1) << c.x << " piece " << i;
      EXPECT_FLOAT_EQ(p.vertices[3].v, e.v1) << c.x << " piece " << i;
      EXPECT_EQ(p.vertices[1].x, p.destXF + p.widthF);
      EXPECT_EQ(p.vertices[2].y, p.destYF + p.heightF);
    }
    // Float mode is left out because half texels round up to whole ones: in the seam case both
    // pieces claim column 0 and would count it twice.
    if (!c.useFloat) {
      // Integer pieces tile the rectangle exactly.
      std::vector<int> covered(static_cast<size_t>(entry->width * entry->height));
      for (int i = 0; i < entry->pieceCount; ++i) {
        const GraphTexturePiece& p = entry->pieces[i];
        for (int y = p.destY; y < p.destY + p.height; ++y)
          for (int x = p.destX; x < p.destX + p.width; ++x) ++covered[static_cast<size_t>(y * entry->width + x)];
      }
      for (int n : covered) ASSERT_EQ(n, 1) << c.imageWidth << " " << c.x;
    }
    DeleteAllGraphs();
  }
}

TEST_F(Graphs, VerticesOnOrAboveTheAntiDiagonalAreFlagged) {
  Graphics_Image_TextureCaps = GraphicsTextureCaps{64, 0, 0, 0};
  int graph = HardwareGraph(100, 50);
  const GraphHandleEntry* entry = Entry(graph);
  ASSERT_EQ(entry->pieceCount, 3);
  // Graph 100 x 50 over textures 64, 32 and 4 wide: the line y = 50 - x / 2.
  const uint8_t expected[3][4] = {{1, 1, 1, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int corner = 0; corner < 4; ++corner)
      EXPECT_EQ(entry->pieces[i].onOrAboveAntiDiagonal[corner], expected[i][corner]) << i << " " << corner;
}

TEST_F(Graphs, MoreThanFourPiecesGrowTheEntry) {
  Graphics_Image_TextureCaps = GraphicsTextureCaps{16, 0, 0, 0};
  int graph = HardwareGraph(80, 48);  // 5 x 3 textures
  const GraphHandleEntry* entry = Entry(graph);
  EXPECT_EQ(entry->pieceCount, 15);
  EXPECT_EQ(entry->header.dataSize, GraphHandleEntry_Size(15));
  // The grown entry holds the pieces past the four inline ones.
  const GraphTexturePiece* last = entry->pieces + 14;
  // Pieces run row by row: number 14 is column 4 of row 2, which starts at 4 * 16 = 64 and 2 * 16
  // = 32.
  EXPECT_EQ(last->destX, 64);
  EXPECT_EQ(last->destY, 32);
  EXPECT_EQ(last->texture, &entry->source->textures[14]);
  // Columns 8 to 71 touch five textures and rows 8 to 23 touch two.
  int derived = DeriveGraphFromRect(8, 8, 64, 16, graph);  // 5 x 2 textures
  EXPECT_EQ(Entry(derived)->pieceCount, 10);
  int small = DeriveGraphFromRect(20, 20, 8, 8, graph);
  EXPECT_EQ(Entry(small)->pieceCount, 1);
  // An entry with one piece still keeps the room for four.
  EXPECT_EQ(Entry(small)->header.dataSize, GraphHandleEntry_Size(4));
}

TEST_F(Graphs, ARectangleOverNoTextureIsRefusedWithItsLine) {
  Graphics_Image_TextureCaps = GraphicsTextureCaps{64, 0, 0, 0};
  int graph = HardwareGraph(50, 50);
  GraphHandleEntry* entry = Entry(graph);
  // Column 60 lies past the 50-wide image, so no texture overlaps the rectangle and building must
  // fail rather than succeed with zero pieces.
  entry->x = 60;
  EXPECT_EQ(Graphics_Image_BuildDrawPieces(graph, 0, 0), -1);
  EXPECT_NE(ReadLog().find(Utf8(L"テクスチャ描画情報の作成に失敗しました")), std::string::npos);
}

// Asynchronous creation: the loader pool runs, and lookups wait for the load.
class ASyncGraphs : public Graphs {
 protected:
  void SetUp() override {
    Graphs::SetUp();
    ASyncLoad_State.allowedRunningSet = 0;
    ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
    ASSERT_EQ(ASyncLoad_StartThreads(4), 0);
    ASyncLoad_SetUseFlag(1);
  }
  // New loads are made synchronous first. The graphs are then shut down while the pool still
  // exists, because deleting a graph may wait for a load in progress; only after that are the
  // threads closed.
  void TearDown() override {
    ASyncLoad_SetUseFlag(0);
    Graphs::TearDown();
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
  }
  // Workers take no item while held: a load stays pending until a lookup.
  void HoldWorkers(bool hold) {
    // The limit is shared with the workers, so it changes under their lock. Holding saves the
    // current limit and releasing restores it, so the calls must come in pairs.
    CriticalSection_Enter(&ASyncLoad_State.lock, __FILE__, __LINE__);
    if (hold) saved_ = ASyncLoad_State.allowedRunning;
    ASyncLoad_State.allowedRunning = hold ? 0 : saved_;
    CriticalSection_Leave(&ASyncLoad_State.lock);
  }
  int saved_ = 1;
};

TEST_F(ASyncGraphs, PublicLookupsCompleteAPendingCreation) {
  HoldWorkers(true);
  // One case per kind of lookup: size, lost flag, derive, liveness.
  for (int kind = 0; kind < 4; ++kind) {
    int graph = CreateBlankGraph(48, 20, 0);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(Handle_IsASyncLoading(graph), 1) << kind;
    // The handle is valid at once, but its image does not exist until the load has run.
    EXPECT_EQ(Entry(graph)->source, nullptr);
    int w = 0, h = 0;
    int32_t lost = 5;
    switch (kind) {
      case 0:
        EXPECT_EQ(GetGraphSizeInfo(graph, &w, &h), 0);
        EXPECT_EQ(w * 100 + h, 48 * 100 + 20);
        break;
      case 1:
        EXPECT_EQ(RegisterGraphLostFlag(graph, &lost), 0);
        EXPECT_EQ(lost, 0);
        // The variable goes out of scope with this round while the graph lives on, so it is
        // detached before a later deletion could write to it.
        RegisterGraphLostFlag(graph, nullptr);
        break;
      case 2: {
        int derived = DeriveGraphFromRect(40, 0, 20, 20, graph);
        ASSERT_GE(derived, 0);
        // The derivation waited for the real size: a width of 20 from column 40 is clipped to 48 -
        // 40 = 8.
        EXPECT_EQ(Entry(derived)->width, 8);
        break;
      }
      default:
        EXPECT_EQ(IsGraphHandleLive(graph), 1);
    }
    // No worker may take items here, so the lookup itself brought the load to its end.
    EXPECT_EQ(Handle_IsASyncLoading(graph), 0) << kind;
    ASSERT_NE(Entry(graph)->source, nullptr);
    EXPECT_EQ(Entry(graph)->memImg.Width, 48);
  }
  HoldWorkers(false);
}

TEST_F(ASyncGraphs, AFailedQueuedCreationLeavesNoGraph) {
  HoldWorkers(true);
  const int count = GetGraphHandleCount();
  // 0x10000 squared is 2^32 pixels. The call still returns a handle, because the failure appears
  // only when the queued creation runs.
  int graph = CreateBlankGraph(0x10000, 0x10000, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GetGraphHandleCount(), count + 1);
  int w = -1;
  // The lookup runs the creation, reports its failure, leaves w untouched and finds the handle
  // already removed.
  EXPECT_EQ(GetGraphSizeInfo(graph, &w, nullptr), -1);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(Handle_GetHeader(graph), nullptr);
  EXPECT_EQ(GetGraphHandleCount(), count);
  HoldWorkers(false);
}

TEST_F(ASyncGraphs, CreationsOnTheWorkersAllEndReady) {
  std::vector<int> graphs;
  // The sizes run from 1 x 40 to 40 x 1, so each graph has its own and a mix-up between workers
  // would show.
  for (int i = 1; i <= 40; ++i) graphs.push_back(CreateBlankGraph(i, 41 - i, 0));
  for (size_t i = 0; i < graphs.size(); ++i) {
    int w = 0, h = 0;
    ASSERT_EQ(GetGraphSizeInfo(graphs[i], &w, &h), 0) << i;
    EXPECT_EQ(w, static_cast<int>(i) + 1);
    EXPECT_EQ(Entry(graphs[i])->memImg.Height, 40 - static_cast<int>(i));
  }
  // Deleting while a load may still run waits for it.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(DeleteGraphHandle(CreateBlankGraph(64, 64, 0)), 0);
  // Only the first 40 remain; the ten graphs deleted right after their creation left nothing
  // behind.
  EXPECT_EQ(GetGraphHandleCount(), 40);
}
