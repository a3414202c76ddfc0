#pragma once

#include <string>

// Synthesises a short Ogg Theora movie (".movie"): a background that turns
// through colours and a square that bounces across it. The text holds
//   size W H            the picture's size (even numbers)
//   fps N               frames per second
//   frames N            the movie's length in frames
//   colour R G B        background colours, passed through in turn (two or more)
//   square S R G B      the bouncing square's side and colour
// Lines starting with '#' are comments. Throws std::runtime_error on bad input.
void ConvertMovie(const std::string& sourcePath, const std::string& outputPath);
