/*
 * Splits one image into a grid of graphs. An entry point packs its arguments into a
 * SplitLoadRequest, and Graphics_Image_LoadSplitGraphs creates the handles for the cells and for a
 * base graph, then runs the core at once or queues it. The core decodes the image, fills the base
 * graph, derives each cell from it and records where the pixels can be reloaded from. The handles
 * must exist before the core runs, because it fills them rather than creating them. The core
 * deletes no handles on failure: that falls to the function or queued work that called it.
 */
#include "Graphics/GraphicsSplitLoad.h"

#include <cstring>
#include <vector>

#include "Core/ASyncLoad.h"
#include "Core/Handle.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsHandle.h"
#include "Windows/GraphicsDispatchWin.h"
#include "Windows/LibraryWin.h"

namespace {

// A load from memory has no file name, so nothing is logged for it.
void LogWithName(const wchar_t* format, const wchar_t* fileName) {
  if (fileName) Log_FormatUTF16(format, fileName);
}

// Works on a partly created set as well: entries still at -1 are skipped, and the whole array
// reads -1 afterwards.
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
  // The product is taken in 64 bits so that large grids cannot wrap. Fewer cells than the grid
  // holds are allowed: 4 x 3 takes a count of 10 but not 13. A zero across gives a product of 0,
  // so a positive count stops here before the division by across below.
  if (int64_t{r->count} > int64_t{r->across} * r->down) return -1;
  // A step is the distance between the starts of neighbouring cells, so it may differ from the
  // cell size and leave gaps between them.
  const int stepX = r->stepX ? r->stepX : r->cellWidth, stepY = r->stepY ? r->stepY : r->cellHeight;
  const float stepXF = r->stepXF != 0 ? r->stepXF : r->cellWidthF;
  const float stepYF = r->stepYF != 0 ? r->stepYF : r->cellHeightF;
  if (Graphics_Image_MakeGraphFromBaseImage(&r->load.param.create, 0, r->load.handle, image, alphaImage,
                                            r->load.textureFlag, asyncContext) < 0)
    return -1;
  const bool mirror = r->load.mirror == 1;
  for (int k = 0; k < r->count; ++k) {
    const int row = k / r->across, column = k % r->across;
    // Mirroring counts the columns from the right: with 4 across and a step of 32, cell 0 starts
    // at x = 96 and cell 3 at x = 0.
    const int64_t x = mirror ? int64_t{stepX} * (r->across - 1 - column) : int64_t{stepX} * column;
    const float xf = mirror ? stepXF * static_cast<float>(r->across - 1 - column) : stepXF * static_cast<float>(column);
    const int64_t y = int64_t{stepY} * row;
    // A full step must fit, not just the start of the cell: in an image 100 wide with a step of
    // 32, column 3 would end at 128 and the load fails. Cells derived before that stay in place
    // until the caller deletes them.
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
  // The separate alpha image is handed on only when obtaining gave exactly 0; other successful
  // results mean a null alpha image.
  const int result = Graphics_Image_CreateSplitGraphsFromBaseImage(
      r, &images.image, images.obtained == 0 ? &images.alpha : nullptr, asyncContext);
  if (result < 0) {
    LogWithName(L"画像ファイル %s の分割読み込みに失敗しました", r->load.fileName);
  } else {
    // One reload source, kept by the first cell and shared by the others.
    const GraphLoadRequest& l = r->load;
    // The BASEIMAGE pointers are recorded only when the caller owns the images, since the ones
    // obtained here are released a few lines below.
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

namespace {

// Queued work: the request, the cells' handle values and the copied file
// images. The loader keeps its own list: the caller's array may be gone by
// the time the work runs, so a failed queued load deletes the handles and
// leaves the array as it was.
void LoadSplitGraphsAsync(ASyncLoadItem* item) {
  int offset = 0;
  SplitLoadRequest r;
  // Blocks come back in the order in which PutSplitRequest wrote them, with offset moving along,
  // so both functions must change together.
  std::memcpy(&r, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof r);
  const void* handles = ASyncLoad_GetBlock(item->parameters, &offset, nullptr);
  std::vector<int> cells(static_cast<size_t>(r.count));
  std::memcpy(cells.data(), handles, cells.size() * sizeof(int));
  void* memory;
  void* alphaMemory;
  std::memcpy(&memory, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof memory);
  std::memcpy(&alphaMemory, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof alphaMemory);
  // The pointers copied with the request date from the time of queuing. The file images and the
  // handle list are redirected to the work's own copies before the core uses them.
  r.load.memory = memory;
  r.load.alphaMemory = alphaMemory;
  r.handles = cells.data();
  const int result = Graphics_Image_LoadSplitGraphsCore(&r, 1);
  Memory_Free(memory);
  Memory_Free(alphaMemory);
  // The result is stored before the load counts drop, so a handle no longer counted as loading
  // already carries its outcome. A handle without a header is skipped.
  for (int handle : cells)
    if (HandleHeader* header = Handle_GetHeader(handle)) header->loadResult = result < 0 ? -1 : 0;
  // The base graph goes on success too; it was needed only while the cells were derived.
  Handle_DecASyncLoadCountAndDelete(r.load.handle);
  for (int handle : cells) {
    if (result < 0) Handle_DecASyncLoadCountAndDelete(handle);
    else Handle_DecASyncLoadCount(handle);
  }
}

void PutSplitRequest(void* area, int* offset, const SplitLoadRequest* r, void* memory, void* alphaMemory) {
  ASyncLoad_PutBlock(area, offset, r, sizeof *r);
  // The handle values are stored, not just the pointer to them that the request holds.
  ASyncLoad_PutBlock(area, offset, r->handles, sizeof(int) * static_cast<size_t>(r->count));
  ASyncLoad_PutBlock(area, offset, &memory, sizeof memory);
  ASyncLoad_PutBlock(area, offset, &alphaMemory, sizeof alphaMemory);
}

int QueueSplitLoad(SplitLoadRequest* r) {
  // Deleting one cell must not take the work away from the others: the item
  // belongs to no single handle.
  const GraphLoadRequest& l = r->load;
  const int slot = Graphics_Image_QueueLoadWork(
      l.memory, l.memorySize, l.alphaMemory, l.alphaMemorySize, LoadSplitGraphsAsync, -1,
      [r](void* area, int* offset, void* memory, void* alphaMemory) {
        PutSplitRequest(area, offset, r, memory, alphaMemory);
      });
  if (slot < 0) return -1;
  // Every cell and the base graph point at the same queued item.
  for (int i = 0; i < r->count; ++i) Handle_SetASyncLoadItem(r->handles[i], slot);
  Handle_SetASyncLoadItem(r->load.handle, slot);
  return 0;
}

}  // namespace

// Returns 0 for a queued load as soon as the work is accepted; its real outcome then appears in
// each handle's loadResult.
int Graphics_Image_LoadSplitGraphs(SplitLoadRequest* r, int async, int asyncContext) {
  if (!asyncContext) Graphics_WaitWhileInactiveOutsidePump();
  if (r->count <= 0) return -1;
  // BASEIMAGE pixels stay the caller's: such loads run at once.
  const bool queue = async && !asyncContext && !r->load.image;
  // Handles start with one pending load when the work is queued or already runs in an asynchronous
  // context. Each such count must be taken off exactly once, by the queued work or at the end of
  // this function.
  const int pending = queue || asyncContext ? 1 : 0;
  // Cleared before any creation, so that if the third handle fails, DeleteAll meets -1 in the
  // later entries and not the caller's old values.
  for (int i = 0; i < r->count; ++i) r->handles[i] = -1;
  r->load.handle = -1;
  bool made = true;
  for (int i = 0; i < r->count && made; ++i)
    made = (r->handles[i] = Handle_Create(HandleType_Graph, pending, -1)) >= 0;
  if (made) made = (r->load.handle = Handle_Create(HandleType_Graph, pending, -1)) >= 0;
  // From here the queued work owns the counts and the base graph, so the clean-up below must not
  // run. If queuing fails, the load fails; it is not retried at once.
  if (made && queue && QueueSplitLoad(r) == 0) return 0;
  const int result = made && !queue ? Graphics_Image_LoadSplitGraphsCore(r, asyncContext) : -1;
  if (pending) {
    for (int i = 0; i < r->count; ++i)
      if (r->handles[i] >= 0) Handle_DecASyncLoadCount(r->handles[i]);
    if (r->load.handle >= 0) Handle_DecASyncLoadCount(r->load.handle);
  }
  if (result != 0) {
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
  // Zeroed fields have a meaning here: steps of 0 fall back to the cell size, and no BASEIMAGE is
  // set, so the load may be queued.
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
