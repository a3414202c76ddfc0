#pragma once

#include <string>

// Sounds named by file: the worker behind the sound command and the map's
// music. Returns -10 when nothing more is to be done, -1 to stop the type,
// otherwise the temporary record to play with PlayGameSound. The text is
// "INITIALIZE", or the file name with optional volume, tempo and loop lines.
int RunSoundCommand(int type, int fade, int loopPosition, int volume, int tempo, int position, const std::string& text);
// Loads data folder + name into the file-sound cache of its type.
void LoadSoundFileToCache(int type, int slot, const std::string& name);

// A map's BGM (kind 0) or BGS: a record number, -1 to stop, or -3 for `file`.
void PlayMapSound(int kind, int number, const std::string& file);
// The first frame after the title or a load: the map state's music again.
void ResumeMapMusic();
