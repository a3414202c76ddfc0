#pragma once
// The Direct3D 9 objects behind the core's vertex and index buffer handles:
// a default-pool buffer each, filled from the handle's system copy, so that
// a device made again gets its data back.
#include "Direct3D9/D3D9Api.h"

struct BufferHandleEntry;
struct HandleHeader;

// Kept in the handle's room for the back end.
struct D3D9BufferObject {
  IDirect3DVertexBuffer9* vertices;
  IDirect3DIndexBuffer9* indices;
};
D3D9BufferObject* Graphics_D3D9_BufferObject(BufferHandleEntry* entry);

// The device buffer of the handle's size (index elements of 2 or 4 bytes),
// filled from its system copy; -1 without a device or when the device refuses.
int Graphics_D3D9_Buffer_Create(BufferHandleEntry* entry);
// count elements from first; -1 for a range past the buffer's end.
int Graphics_D3D9_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count);
int Graphics_D3D9_ReleaseBuffer(HandleHeader* buffer);
// Every buffer handle's device object, before a device goes and after one is made.
void Graphics_D3D9_ReleaseBufferObjects();
int Graphics_D3D9_RecreateBufferObjects();
