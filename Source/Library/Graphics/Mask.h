#pragma once
// The mask screen: one byte per pixel of the screen, 0 lets drawing through,
// any other value keeps what the screen had. Mask handles hold byte images
// that are combined into it. While the mask is in effect every draw is
// bracketed by Mask_SaveBeforeDraw / Mask_ApplyAfterDraw: the draw goes into
// a work image, and the bracket's end copies back only the pixels whose mask
// byte is 0.
#include <cstdint>

#include "Graphics/Graphics.h"

struct BASEIMAGE;

// Kind 7 registered; every public entry but the two noted refuses without it.
int Mask_Initialize();
int Mask_Terminate();

// The mask screen at the main screen's size, all bytes 0, then in effect.
int SetupMaskScreen();
int ReleaseMaskScreen();
// Mode 0 AND, 1 OR, 2 copy of the handle's bytes at (x, y), inside the draw area.
int DrawMaskAt(int x, int y, int maskHandle, int mode);
// Flag 0: every byte 0, else 0xFF.
int ClearMaskScreenTo(int flag);
// -1 without a mask screen.
int SetMaskScreenUse(int flag);
// Works without the module.
int GetMaskScreenUseSetting();
int GetMaskHandleSize(int* width, int* height, int maskHandle);
// A mask handle from an image file (name in the library's narrow code): the
// blue byte of each pixel. The handle, or -1.
int LoadMaskFromFile(const char* fileName);
// With async set the file loads as queued work; the handle is returned at once.
int Mask_LoadCore(const wchar_t* fileName, int async);
// asyncContext: on a loader thread, the handle's load pending.
int Mask_LoadIntoHandle(int maskHandle, const wchar_t* fileName, int asyncContext = 0);
int DeleteAllMaskHandles();

// The start-up state: use flag 1, not in effect.
int Mask_ResetUse();
// 1 while drawing goes through the mask: the draws' test for the bracket.
int Mask_IsInEffect();
// The bracket around one draw that may touch rect; nested pairs act once.
int Mask_SaveBeforeDraw(GraphicsRect rect);
int Mask_ApplyAfterDraw(GraphicsRect rect);
// A bracket over the whole draw area left open by a caller that draws it in
// one go; closed by the next bracket, a use change, a clear, a draw-area
// change or the present.
int Mask_OpenDeferredBracket();
int Mask_CloseDeferredBracket();

// 1 while the mask screen's bytes exist.
int Mask_HasScreen();
// The mask screen's bytes as the hardware back ends mirror them in textures.
struct MaskScreenBytes {
  const uint8_t* buffer;  // null without a mask screen
  int32_t pitch, width, height;
};
MaskScreenBytes Mask_GetScreenBytes();
// Makes or grows the mask screen (never shrinks it); create 0 does nothing.
int Mask_CreateScreen(int create, int width, int height);
// Around a device re-creation: the buffers go, the flags stay.
int Mask_FreeScreenBuffers();
int Mask_RecreateScreen();

// The loading chain: a new kind-7 handle, its zeroed bytes, and the bytes
// from an image (the blue byte of each pixel) at (x, y).
int Mask_CreateHandle();
int Mask_AllocData(int maskHandle, int width, int height, int asyncContext = 0);
int Mask_SetDataFromBaseImage(const BASEIMAGE* image, int x, int y, int maskHandle, int asyncContext = 0);
