#include "Graphics/GraphicsMovie.h"

#include "Core/Log.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsLoad.h"
#include "Movie/Movie.h"
#include "Movie/MovieOggDecoder.h"

namespace {

// -1 for an invalid graph, -2 for one without a movie, else the movie handle.
int MovieOf(int graph) {
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  if (!entry || !entry->source) return -1;
  return entry->source->movieHandle >= 0 ? entry->source->movieHandle : -2;
}

template <typename Result, class Call>
Result ForMovie(int graph, Call call) {
  const int movie = MovieOf(graph);
  if (movie == -1) return -1;
  if (movie == -2) return 0;
  return call(movie);
}

}  // namespace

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
  create.bitDepth = depth ? depth : 16;
  create.alpha = 0;  // Theora frames carry no alpha
  create.channelCount = create.channelBits = 0;
  create.alphaTest = create.cubeMap = create.blendImage = create.managed = 0;
  create.mipLevels = 0;
  create.unused11 = create.unused24 = 1;
  const int alpha = entry->rightAlphaFlag ? 1 : 0;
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
  graph->source->movieHandle = movie;
  Movie_SetUpdateCallback(movie, Graphics_Image_UpdateGraphFromMovie, handle);
  return 0;
}

int Graphics_Image_UpdateGraphFromMovie(MovieHandleEntry* movie, int graphHandle) {
  const GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(graphHandle, 0);
  if (!graph || !graph->source) return -1;
  if (movie->theoraFlag) {
    // The frame goes in as the CPU's RGB image on every back end.
    const int fresh = Theora_FetchFrame(movie->decoder, 1, 0, 0, 0);
    if (!fresh && movie->imageSetFlag) return 0;
    movie->frameImage = Theora_GetBaseImage(movie->decoder);
  }
  if (!movie->frameImage || !movie->frameImage->Pixels) return -1;
  BASEIMAGE colour = *movie->frameImage;
  BASEIMAGE alpha{};
  if (movie->rightAlphaFlag) {
    colour.Width /= 2;
    alpha = colour;
    alpha.Pixels = static_cast<uint8_t*>(colour.Pixels) + colour.Width * colour.Format.BytesPerPixel;
  }
  const GraphicsRect rect = {graph->x, graph->y, graph->x + graph->width, graph->y + graph->height};
  const int result = Graphics_Image_BltBaseImageToGraphBase(&rect, 0, 0, graphHandle, &colour,
                                                            movie->rightAlphaFlag ? &alpha : nullptr, 0, 0, 0, 0);
  movie->imageSetFlag = 1;
  return result;
}

void Graphics_Image_UpdateMovieOfGraph(int graphHandle) {
  const int movie = MovieOf(graphHandle);
  if (movie >= 0) Movie_UpdateFrame(movie, 0);
}

int GetGraphMovieState(int graph) { return ForMovie<int>(graph, Movie_GetState); }
int GetGraphMovieFrame(int graph) { return ForMovie<int>(graph, Movie_GetTotalFrames); }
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
  return ForMovie<int>(graph, [&](int movie) { return Movie_SetVolume(volume, movie); });
}
int SetGraphMoviePlayRate(int graph, double rate) {
  return ForMovie<int>(graph, [&](int movie) { return Movie_SetPlayRate(movie, rate); });
}
