#pragma once
// Graph textures on the Direct3D 9 device: images moved into them (every
// mip level, every cube face, block-compressed data as stored) through the
// system-memory staging pools, the draw screen's default depth buffer, the
// library colour format of each Direct3D 9 format, and the re-making of the
// staging objects and graph textures after a device reset.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

#include "Graphics/Graphics.h"

struct BASEIMAGE;
struct ColorFormat;
struct GraphSourceImage;
struct GraphSourceTexture;

// The back end's objects of one texture of a source image, kept in the room
// the source image reserves for it.
struct D3D9TextureSet {
  IDirect3DBaseTexture9* texture;  // an IDirect3DCubeTexture9 for a cube map, else an IDirect3DTexture9
  IDirect3DSurface9* faces[6];     // level 0 of each face; faces[0] alone for a plain texture
  IDirect3DSurface9* multiSample;  // drawn into when the image is multisampled
  IDirect3DSurface9* depth;        // the graph's own depth buffer

  IDirect3DTexture9* Plain() const { return static_cast<IDirect3DTexture9*>(texture); }
  IDirect3DCubeTexture9* Cube() const { return static_cast<IDirect3DCubeTexture9*>(texture); }
};

D3D9TextureSet* Graphics_D3D9_TextureSet(const GraphSourceTexture* texture);

struct D3D9TextureState {
  // The draw screen's default depth buffer.
  IDirect3DSurface9* depthBuffer;
  int32_t depthWidth, depthHeight;
  // The user's depth buffer size (0: the screen's, rounded up to powers of
  // two) and depth (24 or 32; anything else 16 bits).
  int32_t userDepthWidth, userDepthHeight;
  int32_t userDepthBits;
};
extern D3D9TextureState Graphics_D3D9_Texture;

// The source rectangle of the image to (destX, destY) of the graph, into
// every texture it falls on: the graph's pieces, or with ownPieces the
// source image's textures (destX, destY then in source-image space).
// The transparent colour is the source image's.
int Graphics_D3D9_BltImageToGraph(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                  const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                  int useTransparentColor, int ownPieces, int fromLoaderThread);

// One upload into one texture of a graph.
struct D3D9TextureUpload {
  const GraphSourceImage* source;  // cube flag, level count, transparent colour
  const GraphSourceTexture* piece;
  const BASEIMAGE* image;
  const BASEIMAGE* alphaImage;     // or null
  GraphicsRect sourceRect;         // in the image
  GraphicsRect destRect;           // in the texture
  IDirect3DBaseTexture9* texture;  // written: a staging texture of the piece's shape, or the graph's own
  D3DFORMAT format;
  int32_t throughSurfaces;  // a texture that cannot be locked: each level goes through a pool surface
  int32_t width, height;    // of the texture
  int32_t useTransparentColor;
  // A blend graph: the fixed stages read its value from the alpha, so the
  // image's red goes there (the channel the software renderer reads).
  int32_t alphaFromRed;
  int32_t fromLoaderThread;
};
int Graphics_D3D9_Texture_UploadMipMaps(const D3D9TextureUpload* upload);
int Graphics_D3D9_Texture_UploadNoMipMap(const D3D9TextureUpload* upload);

// Whether the image (kind) and the alpha image (alphaKind, negative: none)
// must be turned into plain pixels before they can go into the image's
// textures.
int Graphics_D3D9_Texture_NeedsConversion(GraphSourceImage* source, int kind, int* convertImage, int alphaKind,
                                          int* convertAlpha);

// After a device reset: the staging pools' objects and every graph's
// textures made anew.
int Graphics_D3D9_RecreateDeviceObjects();
int Graphics_D3D9_CreateDepthBuffer();
// The draw screen (null: all of it) to the background colour, its depth
// buffer to 1; the viewport is the draw area again afterwards.
int Graphics_D3D9_ClearDrawScreen(const GraphicsRect* rect);
void Graphics_D3D9_ReleaseDepthBuffer();
// Null for the formats without a library colour format (blocks among them).
const ColorFormat* Graphics_D3D9_GetColorFormatOfD3DFormat(D3DFORMAT format);
// The multisample surface's content into the face's level-0 surface.
int Graphics_D3D9_Texture_ResolveMultiSample(D3D9TextureSet* set, int face);
