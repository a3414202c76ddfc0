#include "CameraDevice.h"

// No back end is linked into the library yet: every entry point does nothing
// and reports failure.

int Graphics_FlushPending() { return -1; }
int Graphics_Hardware_ApplyWorldMatrix_Platform(const Matrix4F*) { return -1; }
int Graphics_Hardware_ApplyViewMatrix_Platform(const Matrix4F*) { return -1; }
int Graphics_Hardware_ApplyProjection_Platform(const void*) { return -1; }
int Graphics_Hardware_SetWorldMatrix_Platform(const Matrix4F*) { return -1; }
int Graphics_Hardware_SetTextureTransform_Platform(int, const Matrix4F*, int) { return -1; }
