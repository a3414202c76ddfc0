#include "presentation/PictureMovie.h"

#include "Graphics/GraphicsMovie.h"
#include "base/GameFiles.h"

int32_t PictureMovieVolumeLevel(int32_t percent) {
  // In 64 bits: a setting above 100 takes k below 0 and its cube past 32 bits.
  const int64_t k = 100 - int64_t{percent} * PictureState.volumeSetting / 100;
  const int64_t level = 10000 - k * k * k / 100;
  return static_cast<int32_t>(level < 0 ? 0 : level > 10000 ? 10000 : level);
}

namespace {

// A looping movie is played looping by the library. Played once and started
// again by the step at its end, its soundtrack would stop and fill again
// before the next pass, a gap heard at every loop (a long one on a loaded
// machine, whose frames come late).
int32_t PlayType(int32_t loops) { return loops == 1 ? 3 : 1; }

// False when the graph shows no movie.
bool RestartGraph(Game_Picture& p, int32_t graph, int32_t loops) {
  if (PlayGraphMovie(graph, PlayType(loops), 0) == -1) return false;
  SeekGraphMovie(graph, 0);
  PlayGraphMovie(graph, PlayType(loops), 0);
  p.moviePosition = 0;
  p.moviePlaying = 1;
  return true;
}

}  // namespace

void RestartPictureMovie(Game_Picture& p) {
  if (p.isMovie) RestartGraph(p, p.graphHandle, p.movieLoops);
}

void StartPictureMovie(Game_Picture& p, int32_t graph, const std::string& name) {
  p.isMovie = IsMovieFileName(name) ? 1 : 0;
  p.movieLoops = -1;
  const int32_t loops = name.find("_loop.") != std::string::npos || name.find("_LOOP.") != std::string::npos ? 1 : 0;
  // An image graph answers the movie calls too; only a movie name is tried.
  if (!p.isMovie || !RestartGraph(p, graph, loops)) return;
  SetGraphMovieVolume(PictureMovieVolumeLevel(100), graph);
  p.movieLoops = loops;
  p.movieVolume = 100;
  p.movieSpeed = 100;
}

void StepPictureMovie(Game_Picture& p) {
  if (p.movieRestorePending == 1) {
    p.movieRestorePending = 0;
    SeekGraphMovie(p.graphHandle, p.moviePosition);
    SetGraphMoviePlayRate(p.graphHandle, p.movieSpeed * 0.01);
    SetGraphMovieVolume(PictureMovieVolumeLevel(p.movieVolume), p.graphHandle);
    if (p.moviePlaying == 1) PlayGraphMovie(p.graphHandle, PlayType(p.movieLoops), 0);
    else PauseGraphMovie(p.graphHandle, 0);
  }
  if (!p.isMovie) return;
  const int32_t was = p.moviePlaying;
  p.moviePosition = GetGraphMovieTimeMs(p.graphHandle);
  p.moviePlaying = GetGraphMovieState(p.graphHandle);
  if (p.movieLoops == 1 && was == 1 && p.moviePlaying == 0) {
    SeekGraphMovie(p.graphHandle, 0);
    p.moviePosition = 0;
    PlayGraphMovie(p.graphHandle, PlayType(p.movieLoops), 0);
    p.moviePlaying = 1;
  }
}

void SetPictureMovieEffect(Game_Picture& p, int kind, int32_t e1) {
  switch (kind) {
    case 18:
      if (e1 > 0) {
        SetGraphMoviePlayRate(p.graphHandle, e1 * 0.01);
        PlayGraphMovie(p.graphHandle, PlayType(p.movieLoops), 0);
        p.movieSpeed = e1;
        p.moviePlaying = 1;
      } else {
        PauseGraphMovie(p.graphHandle, 0);
        p.movieSpeed = 0;
        p.moviePlaying = 0;
      }
      break;
    case 19:
      SeekGraphMovie(p.graphHandle, e1);
      p.moviePosition = e1;
      break;
    case 20:
      SetGraphMovieVolume(PictureMovieVolumeLevel(e1), p.graphHandle);
      p.movieVolume = e1;
      break;
    default: break;
  }
}

int32_t GetPictureMovieTime(const Game_Picture& p, int kind) {
  const int64_t frameTime = GetGraphMovieFrameTime(p.graphHandle);
  const int64_t length = frameTime > 0 ? frameTime : 1;
  const int32_t v = static_cast<int32_t>(GetGraphMovieFrame(p.graphHandle) * length / 1000);
  if (kind == 22) return v;
  const int32_t c = GetGraphMovieTimeMs(p.graphHandle);
  if (p.moviePlaying == 0 && v > 0) return v - c <= 24 ? v : c;
  return c;
}
