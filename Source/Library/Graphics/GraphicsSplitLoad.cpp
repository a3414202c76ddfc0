#include "Graphics/GraphicsSplitLoad.h"

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Graphics/GraphicsHandle.h"
#include "Windows/GraphicsDispatchWin.h"
#include "Windows/LibraryWin.h"

namespace {

void LogWithName(const wchar_t* format, const wchar_t* fileName) {
  if (fileName) Log_FormatUTF16(format, fileName);
}

void DeleteAll(SplitLoadRequest* r) {
  for (int i = 0; i < r->count; ++i) {
    if (r->handles[i] >= 0) Handle_Delete(r->handles[i]);
    r->handles[i] = -1;
  }
  if (r->load.handle >= 0) Handle_Delete(r->load.handle);
  r->load.handle = -1;
}

}  // namespace

int Graphics_Image_CreateSplitGraphsFromBaseImage(SplitLoadRequest* r, const BASEIMAGE* image,
                                                  const BASEIMAGE* alphaImage, int asyncContext) {
  if (int64_t{r->count} > int64_t{r->across} * r->down) return -1;
  const int stepX = r->stepX ? r->stepX : r->cellWidth, stepY = r->stepY ? r->stepY : r->cellHeight;
  const float stepXF = r->stepXF != 0 ? r->stepXF : r->cellWidthF;
  const float stepYF = r->stepYF != 0 ? r->stepYF : r->cellHeightF;
  if (Graphics_Image_MakeGraphFromBaseImage(&r->load.param.create, 0, r->load.handle, image, alphaImage,
                                            r->load.textureFlag, asyncContext) < 0)
    return -1;
  const bool mirror = r->load.mirror == 1;
  for (int k = 0; k < r->count; ++k) {
    const int row = k / r->across, column = k % r->across;
    const int64_t x = mirror ? int64_t{stepX} * (r->across - 1 - column) : int64_t{stepX} * column;
    const float xf = mirror ? stepXF * static_cast<float>(r->across - 1 - column) : stepXF * static_cast<float>(column);
    const int64_t y = int64_t{stepY} * row;
    if (image->Width < x + stepX || image->Height < int64_t{row + 1} * stepY) {
      Log_AddUTF16(L"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。 in "
                   L"CreateDivGraphFromGraphImage\n");
      return -1;
    }
    if (Graphics_Image_DeriveGraphInto(r->handles[k], r->useFloat, static_cast<int>(x), xf, static_cast<int>(y),
                                       stepYF * static_cast<float>(row), r->cellWidth, r->cellWidthF, r->cellHeight,
                                       r->cellHeightF, r->load.handle, asyncContext) < 0) {
      Log_AddUTF16(L"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
      return -1;
    }
  }
  return 0;
}

int Graphics_Image_LoadSplitGraphsCore(SplitLoadRequest* r, int asyncContext) {
  GraphSourceImages images;
  Graphics_Image_ObtainSourceImages(&r->load, &images);
  if (images.obtained < 0) {
    LogWithName(L"画像ファイル %s のロードに失敗しました", r->load.fileName);
    return -1;
  }
  const int result = Graphics_Image_CreateSplitGraphsFromBaseImage(
      r, &images.image, images.obtained == 0 ? &images.alpha : nullptr, asyncContext);
  if (result < 0) {
    LogWithName(L"画像ファイル %s の分割読み込みに失敗しました", r->load.fileName);
  } else {
    // One reload source, kept by the first cell and shared by the others.
    const GraphLoadRequest& l = r->load;
    Graphics_Image_SetReloadSource(r->handles[0], l.fileName, l.memory, l.memorySize, l.alphaMemory,
                                   l.alphaMemorySize, images.callerOwned ? l.image : nullptr,
                                   images.callerOwned ? l.alphaImage : nullptr, l.mirror,
                                   l.param.image.premultipliedAlpha,
                                   Graphics_Image_CreateSettings.uploadTransparentOff, -1);
    for (int i = 1; i < r->count; ++i)
      Graphics_Image_SetReloadSource(r->handles[i], nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, 0, 0,
                                     r->handles[0]);
  }
  Graphics_Image_ReleaseSourceImages(&r->load, &images);
  return result;
}

int Graphics_Image_LoadSplitGraphs(SplitLoadRequest* r, int, int asyncContext) {
  if (!asyncContext) Graphics_WaitWhileInactiveOutsidePump();
  if (r->count <= 0) return -1;
  for (int i = 0; i < r->count; ++i) r->handles[i] = -1;
  r->load.handle = -1;
  bool made = true;
  for (int i = 0; i < r->count && made; ++i) made = (r->handles[i] = Handle_Create(HandleType_Graph, 0, -1)) >= 0;
  if (made) made = (r->load.handle = Handle_Create(HandleType_Graph, 0, -1)) >= 0;
  // The work runs at once, also with asynchronous loading on.
  if (!made || Graphics_Image_LoadSplitGraphsCore(r, asyncContext) != 0) {
    DeleteAll(r);
    return -1;
  }
  Handle_Delete(r->load.handle);
  r->load.handle = -1;
  return 0;
}

int CreateSplitGraphsFromMemImage(const void* image, size_t size, int count, int across, int down, int cellWidth,
                                  int cellHeight, int* handles, int textureFlag, int mirror, const void* alphaImage,
                                  size_t alphaSize) {
  if (!image || !handles) return -1;
  SplitLoadRequest r{};
  Graphics_Image_InitLoadParam(&r.load.param);
  r.load.memory = image;
  r.load.memorySize = size;
  r.load.alphaMemory = alphaImage;
  r.load.alphaMemorySize = alphaSize;
  r.load.textureFlag = textureFlag;
  r.load.mirror = mirror;
  r.count = count;
  r.across = across;
  r.down = down;
  r.cellWidth = cellWidth;
  r.cellHeight = cellHeight;
  r.cellWidthF = static_cast<float>(cellWidth);
  r.cellHeightF = static_cast<float>(cellHeight);
  r.handles = handles;
  return Graphics_Image_LoadSplitGraphs(&r, ASyncLoad_GetUseFlag(), 0);
}
