#pragma once
// Music handles (kind 5): a MIDI piece played by the platform's music output,
// and the music-file handle a music-file player may hold (a Music handle or
// a Sound handle).
#include <cstdint>

#include "Core/Handle.h"

struct MusicEntry {
  HandleHeader header;
  int32_t playing;
  int32_t started;  // the platform reported the piece as started
  int32_t volume;
  void* image;  // the piece's file image, owned
  int32_t imageSize;
  int32_t reserved;
  void* segment;  // the platform's player object for the piece
};

int Music_InitEntry(HandleHeader* header);
int Music_TerminateEntry(HandleHeader* header);
// 1, 0, or -1 for a bad handle.
int Music_CheckPlaying(int handle);
int Music_Stop(int handle);
// The pump's step: the platform updates the flags of every playing piece.
int Music_UpdatePlayStates();
// The window's MCI notification.
int Music_OnMciNotify();
