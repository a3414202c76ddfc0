#pragma once
// Movie pictures: the movie a picture's graph shows started when it loads,
// restored after a save was loaded, polled every frame (looping ones restart
// at their end), controlled by the picture effects and asked for its time.
#include <cstdint>
#include <string>

#include "presentation/Picture.h"

// The movie volume level for a volume percentage, through the game's volume setting.
int32_t PictureMovieVolumeLevel(int32_t percent);
// A new image entry's graph: when it shows a movie, the movie starts from 0.
void StartPictureMovie(Game_Picture& picture, int32_t graph, const std::string& name);
// A movie picture shown again plays from its beginning, also when its graph
// came from the cache.
void RestartPictureMovie(Game_Picture& picture);
// The per-frame step's movie part: the restore after a load, then the poll.
void StepPictureMovie(Game_Picture& picture);
// Effects 18 speed, 19 seek, 20 volume.
void SetPictureMovieEffect(Game_Picture& picture, int kind, int32_t e1);
// Picture info kinds 21 (movie time) and 22 (frame time), in milliseconds.
int32_t GetPictureMovieTime(const Game_Picture& picture, int kind);
