/*
 * Ties CPU-side images to the handle manager, so that each handle owns one BASEIMAGE. The kind
 * must be registered before handles can be made, and Entry is the gate through which the other
 * functions turn a handle into its image.
 */
#include "Graphics/SoftImage.h"

#include "Core/Handle.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsHandle.h"
#include "Image/BaseImage.h"

namespace {

struct SoftImageEntry {
  // Must stay first: the code casts between HandleHeader and SoftImageEntry pointers.
  HandleHeader header;
  BASEIMAGE image;
};

int32_t g_registered;

int InitEntry(HandleHeader*) { return 0; }
int TerminateEntry(HandleHeader* header) {
  BaseImage_Release(&reinterpret_cast<SoftImageEntry*>(header)->image);
  return 0;
}

SoftImageEntry* Entry(int handle) {
  // The type bits are compared so that a handle of another kind isn't read as a soft image.
  if (!g_registered || handle < 0 || (handle & Handle_TypeMask) != HandleType_SoftImage << Handle_TypeShift)
    return nullptr;
  return reinterpret_cast<SoftImageEntry*>(Graphics_GetHeaderCompletingLoad(handle));
}

}  // namespace

int SoftImage_InitializeHandleKind() {
  if (g_registered) return -1;
  if (HandleManager_Initialize(HandleType_SoftImage, sizeof(SoftImageEntry), 8192, InitEntry, TerminateEntry, nullptr,
                               L"SoftImage") < 0)
    return -1;
  g_registered = 1;
  return 0;
}

int SoftImage_TerminateHandleKind() {
  if (!g_registered) return -1;
  // Cleared first, so Entry already refuses handles while the kind is being taken down.
  g_registered = 0;
  HandleManager_Terminate(HandleType_SoftImage);
  return 0;
}

int MakeSoftImageXRGB8(int width, int height) {
  // Sizes whose pixels cannot be counted in 32 bits are refused.
  if (!g_registered || width <= 0 || height <= 0 || int64_t{width} * height > INT32_MAX / 4) return -1;
  const int handle = Handle_Create(HandleType_SoftImage, 0, -1);
  if (handle < 0) return -1;
  SoftImageEntry* entry = Entry(handle);
  if (!entry || BaseImage_CreateXRGB8(width, height, &entry->image) != 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

int DeleteSoftImageHandle(int handle) {
  if (!Entry(handle)) return -1;
  return Handle_Delete(handle);
}

int DeleteAllSoftImages() {
  if (!g_registered) return 0;
  return Handle_DeleteAllOfType(HandleType_SoftImage, nullptr);
}

int CaptureDrawScreenToSoftImage(int x1, int y1, int x2, int y2, int handle) {
  SoftImageEntry* entry = Entry(handle);
  if (!entry) return -1;
  return GetDrawScreenBaseImage(x1, y1, x2, y2, &entry->image);
}

// The pointer is borrowed: the entry keeps ownership and releases the image when it is terminated.
BASEIMAGE* SoftImage_GetImage(int handle) {
  SoftImageEntry* entry = Entry(handle);
  return entry ? &entry->image : nullptr;
}
