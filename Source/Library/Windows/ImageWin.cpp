/*
 * Moves pictures between Windows bitmaps and BASEIMAGE. Two functions let GDI convert a
 * device-independent bitmap by drawing it into a new top-down section: one copies the result out
 * as 24-bit pixels, the other returns the section itself. The loading functions read a file or
 * memory and pass the result to the second. The last one wraps an existing bitmap as an image
 * without copying.
 */
#include "Windows/ImageWin.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Image/ImageLoad.h"
#include "Windows/WinAPI.h"

int ImageWin_DrawDibToRGB24(const void* info, const void* bits, BASEIMAGE* image) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const auto* source = static_cast<const BITMAPINFOHEADER*>(info);
  const int width = source->biWidth;
  // A negative height marks a bitmap stored top row first; the number of rows is its absolute
  // value.
  const int height = source->biHeight < 0 ? -source->biHeight : source->biHeight;
  // DIB rows are padded to 4 bytes. A width of 5 gives 15 bytes, plus 3 is 18, rounded down to 16.
  const int64_t stride = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
  // The product is taken in 64 bits, so an oversized picture is refused here instead of wrapping
  // round. The limit also keeps the stride within the image's 32-bit pitch.
  if (width <= 0 || height <= 0 || stride * height > 0x7FFFFFFF) return -1;

  BITMAPINFO section = {};
  section.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  section.bmiHeader.biWidth = width;
  // The negative height makes row 0 the top row, whichever way the source was stored, so the rows
  // can be copied out in order.
  section.bmiHeader.biHeight = -height;
  section.bmiHeader.biPlanes = 1;
  section.bmiHeader.biBitCount = 24;
  section.bmiHeader.biCompression = BI_RGB;
  HDC dc = t.CreateCompatibleDCFunc(nullptr);
  void* sectionBits = nullptr;
  HBITMAP bitmap = dc ? t.CreateDIBSectionFunc(dc, &section, DIB_RGB_COLORS, &sectionBits, nullptr, 0) : nullptr;
  if (!bitmap || !sectionBits) {
    if (bitmap) t.DeleteObjectFunc(bitmap);
    if (dc) t.DeleteDCFunc(dc);
    Log_AddUTF16(L"ＤＩＢの作成に失敗しました3\n");
    return -1;
  }
  HGDIOBJ previous = t.SelectObjectFunc(dc, bitmap);
  // GDI does the conversion from the source's depth and palette. It returns the number of lines
  // set, and 0 counts as failure below.
  const int lines = t.SetDIBitsToDeviceFunc(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                            static_cast<UINT>(height), bits, static_cast<const BITMAPINFO*>(info),
                                            DIB_RGB_COLORS);
  // A bitmap cannot be deleted while it is selected into a device context, so the former one goes
  // back first.
  t.SelectObjectFunc(dc, previous);
  int result = -1;
  if (lines > 0) {
    void* pixels = Memory_Alloc(static_cast<size_t>(stride * height), __FILE__, __LINE__);
    if (pixels) {
      // The section's memory disappears with the bitmap, so the pixels need a block of their own,
      // which then belongs to the image.
      std::memcpy(pixels, sectionBits, static_cast<size_t>(stride * height));
      ColorFormat_SetRGB24(&image->Format);
      image->Width = width;
      image->Height = height;
      image->Pitch = static_cast<int32_t>(stride);
      image->Pixels = pixels;
      result = 0;
    } else {
      Log_AddUTF16(L"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    }
  }
  t.DeleteObjectFunc(bitmap);
  t.DeleteDCFunc(dc);
  return result;
}

// An 8-bit source stays indexed with its palette, and any other depth becomes 24 bits. The caller
// owns the returned bitmap and must delete it; every failure returns null.
HBITMAP__* CreateDIBGraph(const void* info, const void* bits, int mirror, const ColorFormat* format) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const auto* given = static_cast<const BITMAPINFOHEADER*>(info);
  const bool indexed = given->biBitCount == 8;
  HDC dc = t.CreateCompatibleDCFunc(nullptr);
  if (!dc) return nullptr;
  // Room for the palette follows the header: 4 << 8 is 1024 bytes for 256 colours, while a 24-bit
  // source adds none.
  const size_t headerBytes = sizeof(BITMAPINFOHEADER) + (given->biBitCount <= 8 ? 4u << given->biBitCount : 0);
  auto* header = static_cast<BITMAPINFO*>(Memory_AllocZero(headerBytes, __FILE__, __LINE__));
  if (!header) {
    Log_AddUTF16(L"メモリの確保に失敗しました in CreateDIBGraph \n");
    t.DeleteDCFunc(dc);
    return nullptr;
  }
  const LONG height = given->biHeight < 0 ? -given->biHeight : given->biHeight;
  header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header->bmiHeader.biWidth = given->biWidth;
  header->bmiHeader.biHeight = -height;
  header->bmiHeader.biPlanes = 1;
  header->bmiHeader.biBitCount = indexed ? 8 : 24;
  header->bmiHeader.biCompression = indexed ? given->biCompression : BI_RGB;
  // All 256 entries are read, so an 8-bit source must carry a full palette.
  if (indexed)
    std::memcpy(header->bmiColors, static_cast<const BITMAPINFO*>(info)->bmiColors, 256 * sizeof(RGBQUAD));
  void* sectionBits = nullptr;
  HBITMAP section = t.CreateDIBSectionFunc(dc, header, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  // Windows has read the header by now, so it can go before the result is tested, on success and
  // failure alike.
  Memory_Free(header);
  if (!section) {
    Log_AddUTF16(L"ＤＩＢの作成に失敗しました3\n");
    t.DeleteDCFunc(dc);
    return nullptr;
  }
  if (!sectionBits) {
    Log_AddUTF16(L"ＤＩＢの作成に失敗しました2\n");
    t.DeleteObjectFunc(section);
    t.DeleteDCFunc(dc);
    return nullptr;
  }
  HGDIOBJ previous = t.SelectObjectFunc(dc, section);
  t.SetDIBitsToDeviceFunc(dc, 0, 0, static_cast<DWORD>(given->biWidth), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), bits, static_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
  t.SelectObjectFunc(dc, previous);
  // The section outlives the device context it was drawn through.
  t.DeleteDCFunc(dc);
  return section;
}

HBITMAP__* CreateDIBGraphFromImage(const wchar_t* path, const void* memory, size_t memorySize, int fromMemory,
                                   int mirror, const ColorFormat* format) {
  void* info = nullptr;
  void* bits = nullptr;
  BASEIMAGE unused;
  // On success the loader leaves the bitmap header and bits in two blocks, which are freed here
  // once the section has been drawn.
  if (BaseImage_LoadWithDefaultParam(path, memory, memorySize, fromMemory, 1, mirror, 0, &unused, &info, &bits) != 0)
    return nullptr;
  // Mirroring was already passed to the loader, so it is not asked for again.
  HBITMAP section = CreateDIBGraph(info, bits, 0, nullptr);
  Memory_Free(bits);
  Memory_Free(info);
  return section;
}

HBITMAP__* CreateDIBGraphFromImageFile(const wchar_t* path, int mirror, const ColorFormat* format) {
  return CreateDIBGraphFromImage(path, nullptr, 0, 0, mirror, format);
}

// The view borrows the bitmap's memory: it must not be freed through the view or used after the
// bitmap is deleted.
int ImageWin_BitmapView(const void* bitmap, const ColorFormat* format, BASEIMAGE* view) {
  WinAPI_Prepare();
  BITMAP object = {};
  // Windows gives a bits pointer for DIB sections; a device-dependent bitmap has none and is
  // refused.
  if (!bitmap || !format || !WinAPI_FunctionTable.GetObjectAFunc(const_cast<void*>(bitmap), sizeof object, &object) ||
      !object.bmBits || object.bmWidth <= 0 || object.bmHeight <= 0)
    return -1;
  std::memset(view, 0, sizeof *view);
  view->Format = *format;
  view->Width = object.bmWidth;
  view->Height = object.bmHeight;
  const int64_t pitch = (static_cast<int64_t>(object.bmWidth) * format->BytesPerPixel + 3) & ~int64_t{3};
  // The view reads no further than the bitmap's own rows.
  if (format->BytesPerPixel == 0 || pitch > object.bmWidthBytes) return -1;
  view->Pitch = static_cast<int32_t>(pitch);
  view->Pixels = object.bmBits;
  return 0;
}
