/*
 * Synthesises a one-voice tune from a text score and saves it as WAV or Ogg Vorbis. ReadTune
 * parses and checks the score, turning note names into frequencies. Synthesise renders the notes
 * one after another into mono float samples and mixes in an optional steady tone. ConvertNotes
 * then picks the writer by the output's extension, and both writers take the same samples and
 * sample rate.
 */
#include "Notes.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// The initial values apply to keys the score leaves out. The bed is a constant tone under the
// notes, off while its amplitude is 0.
struct Tune {
  int rate = 22050;
  double tempo = 120;
  std::string wave = "sine";
  double volume = 0.3;
  double bedFrequency = 0, bedAmplitude = 0;
  bool loop = false;
  std::vector<std::pair<double, double>> notes;  // frequency (0 rest), beats
};

double NoteFrequency(const std::string& name) {
  // Indexed from A, but octaves begin at C, so B3 lies one semitone below C4.
  static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name == "r") return 0;
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::runtime_error("bad note " + name);
  int semitone = kSemitones[name[0] - 'A'];
  size_t at = 1;
  if (name[at] == '#') ++semitone, ++at;
  else if (name[at] == 'b') --semitone, ++at;
  int octave = std::atoi(name.c_str() + at);
  // Distance in semitones from A4, which is 9 above C4. Bb3 is (3 - 4) * 12 + 10 - 9 = -11, about
  // 233 Hz; A5 is 12, giving 880 Hz.
  int fromA4 = (octave - 4) * 12 + semitone - 9;
  return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

Tune ReadTune(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Tune tune;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "rate") words >> tune.rate;
    else if (key == "tempo") words >> tune.tempo;
    else if (key == "wave") words >> tune.wave;
    else if (key == "volume") words >> tune.volume;
    else if (key == "bed") words >> tune.bedFrequency >> tune.bedAmplitude;
    else if (key == "loop") tune.loop = true;
    else if (key == "notes") {
      // Reads pairs of name and beats to the end of the line. Several notes lines simply continue
      // the tune.
      for (std::string name; words >> name;) {
        double beats = 0;
        if (!(words >> beats) || beats <= 0) throw std::runtime_error(path + ": note without beats");
        tune.notes.push_back({NoteFrequency(name), beats});
      }
    } else if (!key.empty()) {
      throw std::runtime_error(path + ": unknown line " + line);
    }
  }
  // Synthesise divides by the tempo and the rate, so neither may be zero by then.
  if (tune.rate < 8000 || tune.rate > 96000 || tune.tempo <= 0 || tune.notes.empty())
    throw std::runtime_error(path + ": needs a rate, a tempo and notes");
  return tune;
}

double Wave(const std::string& shape, double phase) {
  // Keeps the fractional part, 0 up to but not including 1, so the shapes need to describe just
  // one cycle.
  double cycle = phase - std::floor(phase);
  if (shape == "square") return cycle < 0.5 ? 1.0 : -1.0;
  // Starts at its peak: 1 at cycle 0, -1 at 0.5, then back up.
  if (shape == "triangle") return 4.0 * std::fabs(cycle - 0.5) - 1.0;
  return std::sin(2.0 * M_PI * cycle);
}

std::vector<float> Synthesise(const Tune& tune) {
  std::vector<float> samples;
  const double fade = tune.rate * 0.005;  // 5 ms edges, no clicks
  for (const auto& [frequency, beats] : tune.notes) {
    // One beat at tempo 120 and rate 22050 is 0.5 s, or 11025 samples.
    const size_t count = static_cast<size_t>(beats * 60.0 / tune.tempo * tune.rate);
    for (size_t i = 0; i < count; ++i) {
      // Rises from 0 at the note's start and falls again towards its end. The phase restarts with
      // every note, and these ramps hide the jump. At 22050 Hz a ramp is about 110 samples.
      double edge = std::min({1.0, i / fade, (count - i) / fade});
      double value = frequency > 0 ? tune.volume * edge * Wave(tune.wave, frequency * i / tune.rate) : 0.0;
      // Rests add zeros too, so the notes after them keep their time.
      samples.push_back(static_cast<float>(value));
    }
  }
  // Added over the finished tune with one running phase, so it sounds through rests and isn't
  // faded at note edges.
  if (tune.bedAmplitude > 0)
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] += static_cast<float>(tune.bedAmplitude * std::sin(2.0 * M_PI * tune.bedFrequency * i / tune.rate));
  return samples;
}

// Writes the lowest byte first whatever the host's byte order, as WAV needs: 0x1234 in 2 bytes
// becomes 34 12.
void Put(std::FILE* file, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(value >> (8 * i)) & 0xFF, file);
}

void WriteWav(const std::string& path, const Tune& tune, const std::vector<float>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::fputs("RIFF", file);
  // The bytes after this field: 4 for "WAVE", 8 + 16 for the format chunk and 8 for the data
  // chunk's header make 36, plus the samples.
  Put(file, 36 + dataBytes, 4);
  std::fputs("WAVEfmt ", file);
  Put(file, 16, 4);
  Put(file, 1, 2);  // PCM
  Put(file, 1, 2);  // mono
  Put(file, tune.rate, 4);
  // Bytes per second, then bytes per sample frame, then bits per sample: one channel of 2 bytes.
  Put(file, tune.rate * 2, 4);
  Put(file, 2, 2);
  Put(file, 16, 2);
  std::fputs("data", file);
  Put(file, dataBytes, 4);
  // Clamped first, because notes and bed together can pass 1 and would not fit 16 bits. The full
  // range maps to -32767 to 32767.
  for (float s : samples) Put(file, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))), 2);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

void WriteOgg(const std::string& path, const Tune& tune, const std::vector<float>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, tune.rate, 0.4f) != 0) throw std::runtime_error("vorbis set-up failed");
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "zzbuild");
  // The loop covers the whole tune: it starts at sample 0 and its length is the sample count.
  if (tune.loop) {
    vorbis_comment_add_tag(&comment, "LOOPSTART", "0");
    vorbis_comment_add_tag(&comment, "LOOPLENGTH", std::to_string(samples.size()).c_str());
  }
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x5A5A);
  ogg_packet header, commentPacket, codebook;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
  // The three header packets go first and in this order, as Vorbis requires. The flush below
  // closes their last page so that audio starts on a new one.
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebook);
  ogg_page page;
  auto writePage = [&] {
    std::fwrite(page.header, 1, page.header_len, file);
    std::fwrite(page.body, 1, page.body_len, file);
  };
  while (ogg_stream_flush(&stream, &page)) writePage();
  size_t at = 0;
  bool done = false;
  // Runs until the page marked as end of stream is written, not until the samples run out, because
  // the encoder still holds blocks at that point.
  while (!done) {
    const size_t chunk = std::min<size_t>(4096, samples.size() - at);
    if (chunk == 0) {
      // Zero samples tell libvorbis that the input has ended, which lets it finish the last blocks
      // and mark the final packet.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      // The buffer belongs to libvorbis; the wrote call below tells it how much of it was filled.
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
      std::copy(samples.begin() + at, samples.begin() + at + chunk, buffer[0]);
      vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
      at += chunk;
    }
    // A chunk may complete no block, one or several, so everything ready is drained before more
    // input goes in.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) {
          writePage();
          if (ogg_page_eos(&page)) done = true;
        }
      }
    }
  }
  // Cleared in reverse order of set-up: the block depends on the dsp state, and that on info.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // Closing writes out buffered data, so a full disk may show up just here.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void ConvertNotes(const std::string& sourcePath, const std::string& outputPath) {
  const Tune tune = ReadTune(sourcePath);
  const std::vector<float> samples = Synthesise(tune);
  // The match is exact and in lower case; other names get Ogg Vorbis.
  const bool wav = outputPath.size() >= 4 && outputPath.compare(outputPath.size() - 4, 4, ".wav") == 0;
  if (wav) WriteWav(outputPath, tune, samples);
  else WriteOgg(outputPath, tune, samples);
}
