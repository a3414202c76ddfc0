#pragma once
// Graphs' surfaces on the Direct3D 9 device: the textures of a source image
// made and released, render-target graphs filled, the draw screen and the
// further render targets chosen with their depth buffer, and the draw
// screen read back through the system-memory surface pool.
#include "Direct3D9/D3D9Api.h"

struct BASEIMAGE;
struct GraphHandleEntry;
struct GraphSourceImage;
struct GraphicsRect;
struct ShadowMapHandleEntry;

int Graphics_D3D9_CreateGraphTextures(GraphSourceImage* source, int fromLoaderThread);
// Every object of every texture of the image; safe on a half-made image.
int Graphics_D3D9_ReleaseGraphTextures(GraphSourceImage* source);
// 2 for a graph that is not a render target (nothing changes).
int Graphics_D3D9_FillGraph(GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread);

// The surface drawing into the graph goes to (its multisample surface
// first), or for none the back screen's; null when it has none.
IDirect3DSurface9* Graphics_D3D9_DrawScreenSurface(GraphHandleEntry* graph);
int Graphics_D3D9_SetDrawScreen(int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                ShadowMapHandleEntry* oldShadowMap);
// The core's draw screen as render target 0 again, with the draw area.
int Graphics_D3D9_Surface_ApplyDrawScreen();
// The viewport of the draw area sent even when the cache holds it: setting
// a render target resets the device's viewport behind the cache.
void Graphics_D3D9_ForceViewportToDrawArea();
// Graph -1 (or any invalid handle) clears the target; a graph that is not a
// render target is refused and the target stays.
int Graphics_D3D9_SetRenderTargetN(int index, int graph, int surface, int mipLevel);
int Graphics_D3D9_ApplyDepthBuffer();
// 0 for no graph or a draw-target graph with its own depth buffer, else -1.
int Graphics_D3D9_CheckDepthGraph(int target, GraphHandleEntry* graph);
// Whether the draw screen is a graph with alpha; a change makes the next draw set its blend again.
int Graphics_D3D9_UpdateDrawTargetAlphaFlag();

// 0xFFRRGGBB of the draw screen's pixel; -1 outside it or when it cannot be read.
int Graphics_D3D9_GetDrawScreenPixel(int x, int y);
int Graphics_D3D9_LockDrawScreenForRead(const GraphicsRect* rect, BASEIMAGE* view, int target, GraphHandleEntry* graph,
                                        int surface, int mipLevel, int readOption1, int readOption2);
int Graphics_D3D9_UnlockDrawScreenForRead();
int Graphics_D3D9_BltDrawScreenToGraph(GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,
                                       int surface, int mipLevel, int sourceWidth, int sourceHeight, int x1, int y1,
                                       int x2, int y2, int destX, int destY);

// Around a device change or the end: every graph's textures and buffer
// handle's buffer released (movie graphs marked lost), and made again
// afterwards with the staging pools' objects (the graphs marked lost so that
// their pixels come back, the buffers filled from their system copies).
int Graphics_D3D9_Surface_ReleaseHandleObjects();
int Graphics_D3D9_Surface_RecreateHandleObjects();
