/*
 * Encodes a list of flat colours into a complete Ogg Theora stream held in memory. Each packet,
 * first the headers and then the frames, goes from the encoder into one Ogg stream state, which
 * groups packets into pages whose header and body bytes are appended to the result. An empty frame
 * list yields the headers alone.
 */
#pragma once
// Ogg Theora files made here with libtheora's encoder: one solid colour per
// frame (given as Y, U, V), 4:2:0, optionally one page per frame and a key
// frame every `keyEvery` frames.
#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {

struct Yuv {
  uint8_t y, u, v;
};

struct TheoraFixtureOptions {
  // Both must be multiples of 16, as they also serve as Theora's coded frame size; otherwise the
  // encoder is not created and the result is empty.
  int width = 64, height = 48;
  int fpsNumerator = 10, fpsDenominator = 1;
  bool pagePerFrame = false;
  int keyEvery = 0;  // 0: the encoder's own choice
};

inline std::vector<unsigned char> MakeTheoraMovie(const std::vector<Yuv>& frames, const TheoraFixtureOptions& o = {}) {
  std::vector<unsigned char> out;
  th_info info;
  th_info_init(&info);
  info.frame_width = info.pic_width = o.width;
  info.frame_height = info.pic_height = o.height;
  info.fps_numerator = o.fpsNumerator;
  info.fps_denominator = o.fpsDenominator;
  info.aspect_numerator = info.aspect_denominator = 1;
  info.pixel_fmt = TH_PF_420;
  info.quality = 63;
  // Six bits of the granule position count frames since the last key frame, so key frames lie at
  // most 64 apart.
  info.keyframe_granule_shift = 6;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  if (!encoder) return out;
  if (o.keyEvery > 0) {
    ogg_uint32_t every = static_cast<ogg_uint32_t>(o.keyEvery);
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &every, sizeof every);
  }
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x5A5A);
  auto write = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_page page;
  // Forces waiting packets out even when they don't fill a page; ogg_stream_pageout below waits
  // for enough data.
  auto flush = [&] {
    while (ogg_stream_flush(&stream, &page) > 0) write(page);
  };
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet packet;
  bool first = true;
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
    ogg_stream_packetin(&stream, &packet);
    if (first) flush();  // the first header alone on the first page
    first = false;
  }
  // Ends the header page, so that frame data starts on a fresh one.
  flush();
  // 4:2:0 halves chroma both ways: 64 x 48 gives 32 x 24, 768 bytes a plane.
  const int cw = o.width / 2, ch = o.height / 2;
  std::vector<unsigned char> y(static_cast<size_t>(o.width) * o.height), u(static_cast<size_t>(cw) * ch),
      v(u.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    std::memset(y.data(), frames[i].y, y.size());
    std::memset(u.data(), frames[i].u, u.size());
    std::memset(v.data(), frames[i].v, v.size());
    th_ycbcr_buffer planes;
    planes[0] = {o.width, o.height, o.width, y.data()};
    planes[1] = {cw, ch, cw, u.data()};
    planes[2] = {cw, ch, cw, v.data()};
    th_encode_ycbcr_in(encoder, planes);
    // Marks the final packet as the end of the stream.
    const int last = i + 1 == frames.size() ? 1 : 0;
    while (th_encode_packetout(encoder, last, &packet) > 0) ogg_stream_packetin(&stream, &packet);
    if (o.pagePerFrame) flush();
    else
      while (ogg_stream_pageout(&stream, &page) > 0) write(page);
  }
  flush();
  th_comment_clear(&comment);
  ogg_stream_clear(&stream);
  th_encode_free(encoder);
  return out;
}

}  // namespace test_support
