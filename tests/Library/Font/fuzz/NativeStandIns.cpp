// What the font-data image reader reaches beyond its own file, for its
// native fuzzing build: the platform face, the glyph cache and the edge
// brush succeed without doing anything; the handle table, graphs and the
// asynchronous loader are never reached from the reader and stop the run.
#include <cstdlib>

#include "Core/ASyncLoad.h"
#include "Core/Handle.h"
#include "Font/Font.h"
#include "Font/FontGlyphCache.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsSplitLoad.h"
#include "Image/BaseImage.h"
#include "Windows/FontWin.h"
#include "Windows/LibraryWin.h"

FontManagerState Font_State;

int Font_CreateSystemFont_Platform(const FontLoadParams*, FontHandleEntry*, int) { return 0; }
int Font_ReleaseSystemFont_Platform(FontHandleEntry*) { return 0; }
int Font_SetupCache(const FontLoadParams*, FontHandleEntry*, int) { return 0; }
int Font_MakeEdgeBrush(FontHandleEntry*) { return 0; }
int BaseImage_Release(BASEIMAGE*) { return 0; }

int Handle_Create(int, int, int) { abort(); }
int Handle_Delete(int) { abort(); }
int Handle_SetASyncLoadItem(int, int) { abort(); }
int Handle_DecASyncLoadCount(int) { abort(); }
int Handle_IncASyncLoadCount(int, int) { abort(); }
int Handle_SetDeleteNotifyVariable(int, int32_t*) { abort(); }
int32_t ASyncLoad_GetInt(const void*, int*) { abort(); }
int ASyncLoad_PutInt(void*, int*, int32_t) { abort(); }
int ASyncLoad_AddItem(ASyncLoadItem*, int*) { abort(); }
const void* ASyncLoad_GetBlock(const void*, int*, int*) { abort(); }
int64_t ASyncLoad_GetInt64(const void*, int*) { abort(); }
int ASyncLoad_PutBlock(void*, int*, const void*, int) { abort(); }
int ASyncLoad_PutInt64(void*, int*, int64_t) { abort(); }
ASyncLoadItem* ASyncLoad_AllocItem(int) { abort(); }
int ASyncLoad_GetUseFlag() { return 0; }
void ASyncLoad_FreeItem(ASyncLoadItem*) { abort(); }
int DeleteGraphHandle(int) { abort(); }
int IsGraphHandleLive(int) { abort(); }
int Font_AddImageCharW(int, const wchar_t*, int, int, int, int) { abort(); }
void Font_FinishASyncCreation(int, int) { abort(); }
int GetGraphCreateSwitch() { abort(); }
int SetGraphCreateSwitch(int) { abort(); }
int GetTransparentColorRGB(int*, int*, int*) { abort(); }
int SetTransparentColorRGB(int, int, int) { abort(); }
int Window_WaitWhileInactive() { abort(); }
int Window_MustWaitWhileInactive() { abort(); }
int CreateSplitGraphsFromMemImage(const void*, size_t, int, int, int, int, int, int*, int, int, const void*, size_t) {
  abort();
}
