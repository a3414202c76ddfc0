/*
 * Shows a movie through a graph. Opening makes a graph of the movie's picture size, stores the
 * movie handle in the graph's source and registers the frame callback. Before a draw the movie is
 * asked to move on, and the callback puts its current frame into the graph by one of three routes:
 * YUV planes converted by the device's filter, a straight row copy into a software graph, or a
 * general BASEIMAGE upload. The playback functions at the end find the movie through the same
 * stored handle.
 */
#include "Graphics/GraphicsMovie.h"

#include <algorithm>
#include <cstring>

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Movie/Movie.h"
#include "Movie/MovieOggDecoder.h"
#include "Software/MemImg.h"

namespace {

// -1 for an invalid graph, -2 for one without a movie, else the movie handle.
int MovieOf(int graph) {
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  if (!entry || !entry->source) return -1;
  return entry->source->movieHandle >= 0 ? entry->source->movieHandle : -2;
}

// Runs call on the graph's movie and turns MovieOf's two failures into different answers: -1 is
// passed on for an invalid graph, while -2 becomes 0, so a plain image graph is not an error.
// Result is the type of the movie call's answer.
template <typename Result, class Call>
Result ForMovie(int graph, Call call) {
  const int movie = MovieOf(graph);
  if (movie == -1) return -1;
  if (movie == -2) return 0;
  return call(movie);
}

}  // namespace

// Turns an already allocated graph handle into a movie graph. The order matters: the movie is
// opened first because its frame size and its packed-alpha flag decide the graph's size and
// format, and the two are linked only after the graph's setup has given it a source. Until that
// link exists nothing in the graph refers to the movie, so each later failure deletes the movie
// here.
int Graphics_Image_OpenMovieGraph(GraphLoadRequest* request, int handle, const wchar_t* fileName, const void* image,
                                  size_t size, int textureFlag, int, int, int asyncContext) {
  MovieOpenParam open;
  Movie_InitOpenParam(&open);
  int width = 0, height = 0;
  const int movie = Movie_Open(handle, &open, fileName, image, size, &width, &height, asyncContext);
  if (movie < 0) {
    Log_FormatUTF16(L"Image File Load Error : %s \n", fileName ? fileName : L"");
    return -1;
  }
  const MovieHandleEntry* entry = Movie_GetEntry(movie);
  GraphCreateParam& create = request->param.create;
  const int depth = GetScreenColorBitDepth();
  // A colour depth of 0 from the screen falls back to 16 bits.
  create.bitDepth = depth ? depth : 16;
  create.alpha = 0;  // Theora frames carry no alpha
  create.channelCount = create.channelBits = 0;
  create.alphaTest = create.cubeMap = create.blendImage = create.managed = 0;
  create.mipLevels = 0;
  create.unused11 = create.unused24 = 1;
  // Set when the right half of each frame holds the alpha of the left half.
  const int alpha = entry->rightAlphaFlag ? 1 : 0;
  // The device's YUV filter draws the frames into the graph. A packed-alpha
  // movie's target keeps the alpha the filter writes.
  if (ImageFilter_DeviceShadersReady_Platform() && !entry->noYUVFlag) {
    create.drawTarget = 1;
    create.drawTargetAlpha = alpha;
    create.drawTargetFloat = create.drawTargetDepthBuffer = create.drawTargetMipLevels = 0;
    create.drawTargetChannelCount = create.depthBufferBitDepth = 0;
    create.multiSampleCount = create.multiSampleQuality = 0;
  }
  // A packed-alpha frame is twice as wide as its picture: a 1280x480 frame gives a 640x480 graph.
  const int graphWidth = entry->rightAlphaFlag ? width / 2 : width;
  if (Graphics_Image_SetupGraphHandle(&create, handle, graphWidth, height, textureFlag, alpha, 0, 0, 0, -1,
                                      asyncContext) < 0) {
    Log_FormatUTF16(L"Graph Handle Setup Error : %s", fileName ? fileName : L"");
    Handle_Delete(movie);
    return -1;
  }
  GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(handle, asyncContext);
  if (!graph || !graph->source) {
    Handle_Delete(movie);
    return -1;
  }
  // From here MovieOf finds the movie, and the callback gets this graph's handle along with each
  // frame.
  graph->source->movieHandle = movie;
  Movie_SetUpdateCallback(movie, Graphics_Image_UpdateGraphFromMovie, handle);
  return 0;
}

// The width and height given on the first call size the graph; later calls upload into that same
// graph while its handle stays in *graph.
int Graphics_Image_UploadMoviePlane(int32_t* graph, int channels, int width, int height, int pitch,
                                    const void* pixels, int asyncContext) {
  if (*graph < 0) {
    GraphCreateParam param;
    Graphics_Image_InitCreateGraphParams(&param);
    Graphics_Image_SetCreateGraphFormat(&param, 32, 0, 0);
    param.channelCount = channels;
    param.channelBits = 8;
    *graph = Graphics_Image_MakeGraphHandle(&param, width, height, 0, 0, 0, 0, asyncContext);
    // Without its graph there is nothing to upload into.
    if (*graph < 0) return -1;
    // The address of the caller's variable is registered, not its value, so the variable must stay
    // in place for as long as the graph lives.
    Handle_SetDeleteNotifyVariable(*graph, graph);
  }
  // The plane is wrapped as a BASEIMAGE without copying. With 8-bit channels a pixel takes as many
  // bytes as it has channels, 1 for luma and 2 for chroma, while pitch may be larger than width
  // times that. The const_cast is needed only because Pixels is not const; the upload takes the
  // image as const.
  BASEIMAGE plane{};
  plane.Format.Kind = ColorFormatKindPlain;
  plane.Format.ChannelCount = static_cast<uint8_t>(channels);
  plane.Format.ChannelBits = 8;
  plane.Format.BytesPerPixel = static_cast<uint8_t>(channels);
  plane.Width = width;
  plane.Height = height;
  plane.Pitch = pitch;
  plane.Pixels = const_cast<void*>(pixels);
  const GraphicsRect whole = {0, 0, width, height};
  return Graphics_Image_BltBaseImageToGraphBase(&whole, 0, 0, *graph, &plane, nullptr, 0, 0, 0, asyncContext);
}

namespace {

// Y and UV plane graphs converted into the graph by the device's YUV
// filter; a packed-alpha frame takes its alpha from the right half.
int ConvertPlanes(const MovieHandleEntry* movie, int yGraph, int uvGraph, int graphHandle) {
  // Only the left half of the luma plane is given as the source area, so a 1280 wide frame fills a
  // 640 wide graph.
  if (movie->rightAlphaFlag)
    return ApplyImageFilterRectBlt(yGraph, graphHandle, 0, 0, movie->width / 2, movie->height, 0, 0,
                                   ImageFilterKind_YUVToRGBWithChromaAlpha, uvGraph);
  return ApplyImageFilterBlt(yGraph, graphHandle, ImageFilterKind_YUVToRGBWithChroma, uvGraph);
}

// True only when a pixel can be copied byte for byte. Formats described by a channel count are
// refused, since the comparison rests on the colour masks.
bool SameLayout(const ColorFormat& a, const ColorFormat& b) {
  return a.Kind == ColorFormatKindPlain && b.Kind == ColorFormatKindPlain && a.ChannelCount == 0 &&
         b.ChannelCount == 0 && a.BytesPerPixel == b.BytesPerPixel && a.RedMask == b.RedMask &&
         a.GreenMask == b.GreenMask && a.BlueMask == b.BlueMask && a.AlphaMask == b.AlphaMask;
}

// A software graph whose pixels are laid out as the frame's: the graph's
// part of the frame copied straight in, row by row. Only for the decoder's
// own frames, whose unused byte is 0xFF as every upload leaves it.
bool CopyRowsToMemImg(const BASEIMAGE& frame, const GraphHandleEntry& graph) {
  const MEMIMG& target = graph.memImg;
  if (!MemImgIsValid(&target) || target.Base->UsePalette || !SameLayout(frame.Format, *target.Base->ColorFormatDesc) ||
      graph.x < 0 || graph.y < 0)
    return false;
  // Limits the copy to what both sides have: with a 640 wide frame, a graph at x 600 and 100
  // pixels wide gets 40 pixels per row. A graph wholly outside the frame copies nothing and still
  // counts as done, so the caller does not try another route.
  const int width = std::min(frame.Width - graph.x, target.Width);
  const int height = std::min(frame.Height - graph.y, target.Height);
  const int bytes = frame.Format.BytesPerPixel;
  for (int y = 0; y < height && width > 0; ++y) {
    const auto* from = static_cast<const uint8_t*>(frame.Pixels) + static_cast<ptrdiff_t>(graph.y + y) * frame.Pitch;
    std::memcpy(MemImgPixelAddress(&target, 0, y), from + static_cast<ptrdiff_t>(graph.x) * bytes,
                static_cast<size_t>(width) * bytes);
  }
  return true;
}

}  // namespace

// Picks the route by what the graph has: textures with working filters take planes, textures
// without them take the BASEIMAGE upload, and a graph without textures tries the row copy before
// that upload. Theora movies are fetched here, whereas other movies bring frameImage or their
// plane graphs with them.
int Graphics_Image_UpdateGraphFromMovie(MovieHandleEntry* movie, int graphHandle) {
  const GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(graphHandle, 0);
  if (!graph || !graph->source) return -1;
  const bool textures = graph->source->textureCount > 0;
  // With the filters on the device, the frame goes up as its Y and UV
  // planes and is converted there.
  const bool planes = textures && !movie->noYUVFlag && ImageFilter_DeviceShadersReady_Platform();
  if (movie->theoraFlag) {
    const int fresh = Theora_FetchFrame(movie->decoder, planes ? 0 : 1, planes ? 1 : 0, 0, 0);
    // With no new frame the graph already shows the right picture. Until imageSetFlag is set the
    // work goes on regardless, so that the first frame is not skipped.
    if (!fresh && movie->imageSetFlag) return 0;
    const int yGraph = Theora_GetYGraph(movie->decoder), uvGraph = Theora_GetUVGraph(movie->decoder);
    if (planes && yGraph >= 0 && uvGraph >= 0) {
      const int result = ConvertPlanes(movie, yGraph, uvGraph, graphHandle);
      movie->imageSetFlag = 1;
      return result;
    }
    // Planes that could not be made: the CPU's conversion instead.
    movie->frameImage = Theora_GetBaseImage(movie->decoder);
  } else if (planes && movie->yPlaneGraph >= 0 && movie->uvPlaneGraph >= 0) {
    return ConvertPlanes(movie, movie->yPlaneGraph, movie->uvPlaneGraph, graphHandle);
  }
  if (!movie->frameImage || !movie->frameImage->Pixels) return -1;
  // Packed alpha is left out because its colour and alpha halves have to be merged, which a row
  // copy cannot do.
  if (!textures && movie->theoraFlag && !movie->rightAlphaFlag && CopyRowsToMemImg(*movie->frameImage, *graph)) {
    movie->imageSetFlag = 1;
    return 0;
  }
  BASEIMAGE colour = *movie->frameImage;
  BASEIMAGE alpha{};
  // Splits the frame into two views of the same pixels. The width is halved before alpha is copied
  // from colour, so both views have the half width, and the offset lands on the right half: 1280
  // pixels of 4 bytes give a width of 640 and an offset of 2560 bytes. Pitch stays that of the
  // full frame, as the rows still lie that far apart.
  if (movie->rightAlphaFlag) {
    colour.Width /= 2;
    alpha = colour;
    alpha.Pixels = static_cast<uint8_t*>(colour.Pixels) + colour.Width * colour.Format.BytesPerPixel;
  }
  // The graph may show just a part of the frame: one at (32, 0) of size 64x64 takes the rectangle
  // 32, 0, 96, 64 and puts it at its own origin.
  const GraphicsRect rect = {graph->x, graph->y, graph->x + graph->width, graph->y + graph->height};
  const int result = Graphics_Image_BltBaseImageToGraphBase(&rect, 0, 0, graphHandle, &colour,
                                                            movie->rightAlphaFlag ? &alpha : nullptr, 0, 0, 0, 0);
  movie->imageSetFlag = 1;
  return result;
}

void Graphics_Image_UpdateMovieOfGraph(int graphHandle) {
  // Both negative codes of MovieOf are ignored, so this can be called for graphs without a movie.
  const int movie = MovieOf(graphHandle);
  if (movie >= 0) Movie_UpdateFrame(movie, 0);
}

int GetGraphMovieState(int graph) { return ForMovie<int>(graph, Movie_GetState); }
// The frame shown, as the picture commands' frame time counts it.
int GetGraphMovieFrame(int graph) { return ForMovie<int>(graph, Movie_GetFrame); }
// Uses a 64-bit Result so that the frame time is not cut to int.
int64_t GetGraphMovieFrameTime(int graph) { return ForMovie<int64_t>(graph, Movie_GetFrameTime); }
int GetGraphMovieTimeMs(int graph) { return ForMovie<int>(graph, Movie_GetTimeMs); }
int PlayGraphMovie(int graph, int playType, int systemPlay) {
  return ForMovie<int>(graph, [&](int movie) { return Movie_Play(movie, playType, systemPlay); });
}
int PauseGraphMovie(int graph, int systemPause) {
  return ForMovie<int>(graph, [&](int movie) { return Movie_Pause(movie, systemPause); });
}
int SeekGraphMovie(int graph, int milliSeconds) {
  return ForMovie<int>(graph, [&](int movie) { return Movie_Seek(movie, milliSeconds); });
}
int SetGraphMovieVolume(int volume, int graph) {
  // Movie_SetVolume takes the volume first and the movie second, unlike the other movie calls
  // here.
  return ForMovie<int>(graph, [&](int movie) { return Movie_SetVolume(volume, movie); });
}
int SetGraphMoviePlayRate(int graph, double rate) {
  return ForMovie<int>(graph, [&](int movie) { return Movie_SetPlayRate(movie, rate); });
}
