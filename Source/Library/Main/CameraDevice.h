#pragma once
// The device entry points the camera sends its transforms through.
#include "Math3D.h"

// Draws the batched vertices and a pending model draw.
int Graphics_FlushPending();
int Graphics_Hardware_ApplyWorldMatrix_Platform(const Matrix4F* world);
int Graphics_Hardware_ApplyViewMatrix_Platform(const Matrix4F* view);
// The back end builds the matrix it sends from the camera state; the argument is not read.
int Graphics_Hardware_ApplyProjection_Platform(const void* unused);
int Graphics_Hardware_SetWorldMatrix_Platform(const Matrix4F* world);
int Graphics_Hardware_SetTextureTransform_Platform(int useFlag, const Matrix4F* matrix, int stage);
