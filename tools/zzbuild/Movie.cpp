/*
 * Draws a short film from a text description and encodes it as Ogg Theora. ReadFilm checks the
 * description, then ConvertMovie paints every frame straight into three YUV planes and passes them
 * to Encoder. Encoder turns frames into Theora packets, packets into Ogg pages, and pages into
 * bytes of the output stream. The order matters: headers come from its constructor, then the
 * frames with the final one marked as last, then Flush for what is still waiting.
 */
#include "Movie.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "SourceText.h"

namespace {

using Rgb = std::array<int, 3>;

// Frames and side start at 0, which ReadFilm rejects, so the source must give them. The frame rate
// and the white square have usable defaults.
struct Film {
  int width = 0, height = 0, fps = 15, frames = 0, side = 0;
  std::vector<Rgb> colours;
  Rgb square{255, 255, 255};
};

Film ReadFilm(const std::string& path) {
  Film film;
  for (const SourceLine& line : ReadSourceLines(path)) {
    const std::string& key = line.words[0];
    if (key == "size") film.width = line.Int(1), film.height = line.Int(2);
    else if (key == "fps") film.fps = line.Int(1);
    else if (key == "frames") film.frames = line.Int(1);
    else if (key == "colour") film.colours.push_back({line.Int(1), line.Int(2), line.Int(3)});
    else if (key == "square") film.side = line.Int(1), film.square = {line.Int(2), line.Int(3), line.Int(4)};
    else line.Fail("unknown key " + key);
  }
  // Even sizes are needed because the colour planes have half the width and half the height of the
  // picture.
  if (film.width < 16 || film.height < 16 || film.width % 2 || film.height % 2 || film.width > 1024 ||
      film.height > 1024)
    throw std::runtime_error(path + ": size is two even numbers of 16-1024");
  if (film.fps < 1 || film.frames < 1 || film.colours.size() < 2 || film.side < 1 || film.side >= film.height)
    throw std::runtime_error(path + ": fps, frames, two colours and a square smaller than the picture are needed");
  return film;
}

// BT.601 studio range, as Theora stores it.
std::array<uint8_t, 3> ToYuv(const Rgb& c) {
  const double r = c[0], g = c[1], b = c[2];
  // Adding 0.5 before the cast rounds to nearest. White (255, 255, 255) becomes 235, 128, 128 and
  // black 16, 128, 128.
  const auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
  return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b), clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
          clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// Keeps a reference to the output stream, which must outlive it. The destructor frees memory but
// writes nothing, so Flush has to be called first.
class Encoder {
 public:
  Encoder(const Film& film, std::ofstream& out) : out_(out) {
    th_info info;
    th_info_init(&info);
    info.frame_width = info.pic_width = static_cast<ogg_uint32_t>(film.width);
    info.frame_height = info.pic_height = static_cast<ogg_uint32_t>(film.height);
    info.fps_numerator = static_cast<ogg_uint32_t>(film.fps);
    info.fps_denominator = 1;
    info.aspect_numerator = info.aspect_denominator = 1;
    info.pixel_fmt = TH_PF_420;
    info.quality = 48;
    // Six bits count the frames since the last keyframe, so keyframes are at most 64 frames apart.
    info.keyframe_granule_shift = 6;
    encoder_ = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder_) throw std::runtime_error("the Theora encoder refused the movie's settings");
    ogg_stream_init(&stream_, 0x5A5A);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    // The first header alone on the first page, as players expect.
    for (bool first = true; th_encode_flushheader(encoder_, &comment, &packet) > 0; first = false) {
      ogg_stream_packetin(&stream_, &packet);
      if (first) Flush();
    }
    // Ends the page holding the remaining headers, so that video data begins on a new page as the
    // Ogg mapping of Theora requires.
    Flush();
    th_comment_clear(&comment);
  }
  ~Encoder() {
    ogg_stream_clear(&stream_);
    th_encode_free(encoder_);
  }
  // Packets are drained after every frame. The last flag makes the encoder mark the end of the
  // stream on its final packet. Pages leave here when libogg considers them full; the rest waits
  // in stream_.
  void Frame(th_ycbcr_buffer planes, bool last) {
    if (th_encode_ycbcr_in(encoder_, planes) != 0) throw std::runtime_error("the Theora encoder refused a frame");
    ogg_packet packet;
    while (th_encode_packetout(encoder_, last ? 1 : 0, &packet) > 0) ogg_stream_packetin(&stream_, &packet);
    ogg_page page;
    while (ogg_stream_pageout(&stream_, &page) > 0) Write(page);
  }
  // Forces out pages that aren't full yet.
  void Flush() {
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) > 0) Write(page);
  }

 private:
  // A failed write isn't reported here; it stays in the stream's state until ConvertMovie tests it
  // at the end.
  void Write(const ogg_page& page) {
    out_.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out_.write(reinterpret_cast<const char*>(page.body), page.body_len);
  }
  std::ofstream& out_;
  th_enc_ctx* encoder_ = nullptr;
  ogg_stream_state stream_{};
};

}  // namespace

void ConvertMovie(const std::string& sourcePath, const std::string& outputPath) {
  // Read before the output is opened, so a bad description leaves an existing output file as it
  // was.
  const Film film = ReadFilm(sourcePath);
  std::ofstream out(outputPath, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + outputPath);
  Encoder encoder(film, out);
  const int w = film.width, h = film.height, cw = w / 2, ch = h / 2;
  // The planes are reused, and the fills in the loop repaint them fully, which also erases the
  // previous square.
  std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(static_cast<size_t>(cw) * ch), v(u.size());
  const std::array<uint8_t, 3> square = ToYuv(film.square);
  const size_t stops = film.colours.size();
  for (int f = 0; f < film.frames; ++f) {
    // The background blends from one colour to the next over the movie.
    const double at = static_cast<double>(f) * stops / film.frames;
    // The last colour blends back to the first. With 3 colours and 90 frames, frame 45 gives at =
    // 1.5, halfway from colour 1 to colour 2, and frame 60 starts from colour 2 towards colour 0.
    const size_t from = static_cast<size_t>(at) % stops, to = (from + 1) % stops;
    const double t = at - static_cast<double>(static_cast<size_t>(at));
    Rgb background;
    for (int c = 0; c < 3; ++c)
      background[c] = static_cast<int>(film.colours[from][c] + (film.colours[to][c] - film.colours[from][c]) * t);
    const std::array<uint8_t, 3> back = ToYuv(background);
    std::fill(y.begin(), y.end(), back[0]);
    std::fill(u.begin(), u.end(), back[1]);
    std::fill(v.begin(), v.end(), back[2]);
    // The square goes right and back once, and down and back twice.
    const int spanX = w - film.side, spanY = h - film.side;
    // A triangle wave from 0 to span and back. With span 100, 50 frames and times 1, frame 10 has
    // phase 40 and position 40; frame 30 has phase 120 and position 80.
    const auto bounce = [&](int span, int times) {
      const int phase = f * 2 * span * times / film.frames % (2 * span);
      return phase < span ? phase : 2 * span - phase;
    };
    // Clearing the low bit gives even positions, so the square's corner falls on a whole sample of
    // the half-size colour planes.
    const int left = bounce(spanX, 1) & ~1, top = bounce(spanY, 2) & ~1;
    for (int row = top; row < top + film.side; ++row)
      std::fill_n(y.begin() + static_cast<size_t>(row) * w + left, film.side, square[0]);
    for (int row = top / 2; row < (top + film.side) / 2; ++row) {
      std::fill_n(u.begin() + static_cast<size_t>(row) * cw + left / 2, film.side / 2, square[1]);
      std::fill_n(v.begin() + static_cast<size_t>(row) * cw + left / 2, film.side / 2, square[2]);
    }
    th_ycbcr_buffer planes;
    // Width, height, stride and data: the rows are packed without padding, so stride equals width.
    planes[0] = {w, h, w, y.data()};
    planes[1] = {cw, ch, cw, u.data()};
    planes[2] = {cw, ch, cw, v.data()};
    encoder.Frame(planes, f + 1 == film.frames);
  }
  encoder.Flush();
  // Also catches failures of earlier writes, since the stream remembers them.
  if (!out.flush()) throw std::runtime_error("cannot write " + outputPath);
}
