#include "Windows/ImageWin.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Windows/WinAPI.h"

int ImageWin_DrawDibToRGB24(const void* info, const void* bits, BASEIMAGE* image) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const auto* source = static_cast<const BITMAPINFOHEADER*>(info);
  const int width = source->biWidth;
  const int height = source->biHeight < 0 ? -source->biHeight : source->biHeight;
  const int64_t stride = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
  if (width <= 0 || height <= 0 || stride * height > 0x7FFFFFFF) return -1;

  BITMAPINFO section = {};
  section.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  section.bmiHeader.biWidth = width;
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
  const int lines = t.SetDIBitsToDeviceFunc(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                            static_cast<UINT>(height), bits, static_cast<const BITMAPINFO*>(info),
                                            DIB_RGB_COLORS);
  t.SelectObjectFunc(dc, previous);
  int result = -1;
  if (lines > 0) {
    void* pixels = Memory_Alloc(static_cast<size_t>(stride * height), __FILE__, __LINE__);
    if (pixels) {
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
