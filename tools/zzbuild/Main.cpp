// zzbuild: builds a game folder from readable sources.
//   zzbuild pix SOURCE.pix OUT.png
//   zzbuild notes SOURCE.notes OUT.(ogg|wav)
//   zzbuild movie SOURCE.movie OUT.ogv
//   zzbuild data SOURCE_FOLDER DATA_FOLDER/
#include <cstdio>
#include <stdexcept>
#include <string>

#include "GameSource.h"
#include "Movie.h"
#include "Notes.h"
#include "PixelArt.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zzbuild pix|notes|movie|data SOURCE OUTPUT\n");
    return 2;
  }
  const std::string command = argv[1];
  try {
    if (command == "pix") ConvertPixelArt(argv[2], argv[3]);
    else if (command == "notes") ConvertNotes(argv[2], argv[3]);
    else if (command == "movie") ConvertMovie(argv[2], argv[3]);
    else if (command == "data") BuildGameData(argv[2], argv[3]);
    else throw std::runtime_error("unknown command " + command);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zzbuild: %s\n", error.what());
    return 1;
  }
  return 0;
}
