#pragma once
// The library's Ogg Theora decoder: the whole stream is indexed once at
// opening (pages, key frames, display slots to packets), a decode thread
// keeps a stock of decoded pictures around the wanted packet, and the
// caller's thread converts the wanted picture to XRGB8 on demand.
#include <cstdint>

#include "Files/File.h"
#include "Image/BaseImage.h"

struct TheoraDecoder;

struct TheoraMovieInfo {
  double frameRate;
  int32_t frameCount;  // display slots
  int32_t width, height;  // the picture region
};

// Null when the stream is not Ogg Theora or the decoder cannot be made; the
// caller owns the stream and keeps it open until Theora_Close.
TheoraDecoder* Theora_Open(const StreamFunctionSet* functions, FileStreamId stream, int stockCount, int yuvGraphMode,
                           int asyncContext);
int Theora_Close(TheoraDecoder* decoder);
int Theora_GetInfo(const TheoraDecoder* decoder, TheoraMovieInfo* info);
int Theora_GetCurrentFrame(const TheoraDecoder* decoder);
// Clamped to the movie; a frame showing the packet already wanted changes nothing.
int Theora_SeekToFrame(TheoraDecoder* decoder, int frame);
int Theora_SeekToTime(TheoraDecoder* decoder, int64_t microSeconds);
// Forward by n (0 < n < frame count), wrapping once at the end.
int Theora_AdvanceFrames(TheoraDecoder* decoder, int n);

// 1 when the wanted picture was found and the outputs asked for made, 0
// when nothing was needed or no picture can come. The Y and UV graphs (8-bit
// planes, the UV one interleaved) are made only with a shader model of 2.0
// or more and YUV graph mode 0; no platform surface exists on any back end.
int Theora_FetchFrame(TheoraDecoder* decoder, int wantRGB, int wantYUV, int wantSurface, int asyncContext);
// The graphs of the last picture fetched as Y/UV graphs, or -1.
int Theora_GetYGraph(const TheoraDecoder* decoder);
int Theora_GetUVGraph(const TheoraDecoder* decoder);
// The XRGB8 image of the encoded frame size, brought up to date first.
BASEIMAGE* Theora_GetBaseImage(TheoraDecoder* decoder);
int Theora_MarkSurfaceLost(TheoraDecoder* decoder);

// One picture's planes: luma rows, and chroma rows with U and V interleaved.
struct TheoraPlanes {
  const uint8_t* y;
  const uint8_t* uv;
  int32_t yWidth, yHeight, yStride;
  int32_t uvWidth, uvHeight, uvStride;
};
// Into an XRGB8 image at least yWidth x yHeight.
void Theora_ConvertToRGB(const TheoraPlanes& planes, BASEIMAGE* image);
