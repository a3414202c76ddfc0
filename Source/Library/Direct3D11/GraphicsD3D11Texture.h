#pragma once
// Graphs on the Direct3D 11 device: the textures of a source image with
// their views, own depth buffers and multisample copies, uploads of images
// into them, reads of draw targets back to the CPU, and the choice of the
// render target and depth buffer for a new draw screen.
#include <d3d11.h>

#include <cstdint>

struct BASEIMAGE;
struct GraphHandleEntry;
struct GraphSourceImage;
struct GraphSourceTexture;
struct GraphicsRect;
struct ShadowMapHandleEntry;

// The back end's record of one texture of a source image, kept in the
// room the source image reserves for it.
struct D3D11GraphTexture {
  ID3D11Texture2D* multiSample;  // drawn into when the image is multisampled
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  ID3D11RenderTargetView** targetViews;  // faces x mip levels, face-major
  ID3D11Texture2D* depthTexture;
  ID3D11DepthStencilView** depthViews;  // one per mip level
  ID3D11ShaderResourceView* depthView;
  int32_t width, height;
  int32_t sampleCount;
  int32_t faces, levels;
};

D3D11GraphTexture* Graphics_D3D11_GraphTexture(const GraphSourceTexture* texture);

int Graphics_D3D11_Texture_CreateForSourceImage(GraphSourceImage* source, int fromLoaderThread);
// Every object of every texture of the image; safe on a half-made image.
int Graphics_D3D11_ReleaseGraphTextures(GraphSourceImage* source);
// Unbinds the view from every pixel-shader slot first.
int Graphics_D3D11_ReleaseShaderResourceView(ID3D11ShaderResourceView* view);

// Whether the image (kind) and the alpha image (alphaKind, -1 none) must be
// turned into plain pixels before they can go into the image's textures.
int Graphics_D3D11_Texture_CheckConvertNeeded(GraphSourceImage* source, int kind, int* convertImage, int alphaKind,
                                              int* convertAlpha);
// The source rectangle of the image to (destX, destY) of the graph, into
// every texture it falls on: the graph's pieces, or with perSourceTexture
// the source image's textures (destX, destY then in source-image space).
int Graphics_D3D11_BltBmpOrBaseImageToGraph3(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                             const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                             int useTransparentColor, int perSourceTexture, int fromLoaderThread);
// The main thread's upload buffer: at least `bytes`, grown, never shrunk.
int Graphics_D3D11_Texture_SetupCommonBuffer(int bytes);
void Graphics_D3D11_Texture_ReleaseCommonBuffer();

// A mip level of one slice of the texture made readable: *image views the
// rectangle (null: the whole level) in the mapped copy, which the caller
// unmaps and releases (*staging).
int Graphics_D3D11_Texture_MapForRead(ID3D11Texture2D* texture, int slice, int mipLevel, const GraphicsRect* rect,
                                      BASEIMAGE* image, ID3D11Texture2D** staging);

// -1 for a graph that is not a draw target (the sound form of "2").
int Graphics_D3D11_FillGraph(GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread);
int Graphics_D3D11_BltDrawScreenToGraph(GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,
                                        int surface, int mipLevel, int sourceWidth, int sourceHeight, int x1, int y1,
                                        int x2, int y2, int destX, int destY);
int Graphics_D3D11_LockScreenForRead(const GraphicsRect* rect, BASEIMAGE* view, int target, GraphHandleEntry* graph,
                                     int surface, int mipLevel, int readOption1, int piece);
int Graphics_D3D11_UnlockScreenForRead();

// The new draw screen as render target 0 with its depth buffer.
int Graphics_D3D11_SetDrawScreen(int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                 GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                 ShadowMapHandleEntry* oldShadowMap);
// The draw screen's texture, shader view and render-target view (of its
// face and level): the graph's, or for none the back screen's.
int Graphics_D3D11_DrawScreenTarget(GraphHandleEntry* graph, ID3D11Texture2D** texture,
                                    ID3D11ShaderResourceView** view, ID3D11RenderTargetView** target);
int Graphics_D3D11_SetRenderTargetN(int index, int graph, int surface, int mipLevel);
int Graphics_D3D11_ApplyDepthBuffer();
// The multisample content of a graph's texture into the texture itself.
void Graphics_D3D11_Texture_ResolveMultiSample(D3D11GraphTexture* texture, int subresource, DXGI_FORMAT format);

// The draw screen's default depth buffer, of the main screen size.
int Graphics_D3D11_DepthBuffer_Create();
void Graphics_D3D11_DepthBuffer_Release();
struct D3D11DepthBuffer {
  ID3D11Texture2D* texture;
  ID3D11DepthStencilView* view;
  int32_t width, height;
  int32_t bits;
};
extern D3D11DepthBuffer Graphics_D3D11_DepthBuffer;

// Around a device change: every graph's textures released (movie graphs
// marked lost), and made again afterwards.
int Graphics_D3D11_ReleaseHandleObjects();
int Graphics_D3D11_RecreateHandleObjects();
