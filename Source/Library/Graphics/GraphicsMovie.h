#pragma once
// Movie graphs: a source no image loader takes opened as a movie, a graph of
// its frame size linked to it, the frame copied in before every draw, and
// the graph-movie operations that reach the movie through a graph.
#include <cstddef>
#include <cstdint>

struct GraphLoadRequest;
struct MovieHandleEntry;

// The graph shows the movie of the file or memory image; 0, or -1 with
// "Image File Load Error" logged.
int Graphics_Image_OpenMovieGraph(GraphLoadRequest* request, int handle, const wchar_t* fileName, const void* image,
                                  size_t size, int textureFlag, int movieOption, int reserved, int asyncContext);
// The movie's frame callback: the current frame into the graph.
int Graphics_Image_UpdateGraphFromMovie(MovieHandleEntry* movie, int graphHandle);
// A luma (1 channel) or interleaved chroma (2 channels) plane of 8-bit
// samples into *graph at (0, 0), the graph made first while *graph is -1
// (and set to -1 again when the graphics core deletes it). 0, or -1 when
// the graph cannot be made.
int Graphics_Image_UploadMoviePlane(int32_t* graph, int channels, int width, int height, int pitch,
                                    const void* pixels, int asyncContext);
// Before a draw: the graph's movie brought to the frame due.
void Graphics_Image_UpdateMovieOfGraph(int graphHandle);

// -1 for an invalid graph, 0 for a graph without a movie, else the movie's answer.
int GetGraphMovieState(int graph);
int GetGraphMovieFrame(int graph);
int64_t GetGraphMovieFrameTime(int graph);
int GetGraphMovieTimeMs(int graph);
int PlayGraphMovie(int graph, int playType, int systemPlay);
int PauseGraphMovie(int graph, int systemPause);
int SeekGraphMovie(int graph, int milliSeconds);
int SetGraphMovieVolume(int volume, int graph);
int SetGraphMoviePlayRate(int graph, double rate);
