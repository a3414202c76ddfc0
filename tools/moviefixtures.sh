#!/usr/bin/env bash
# Movies for the movie tests, made by ffmpeg from its test pattern and a
# 440 Hz tone, and ffmpeg's own decode of the frames the tests compare:
# frames 0, 30, 45 and 59 (the last) as 8-bit BGRA, one after the other, in
# NAME.bgra (studio range, as the CPU converts) and NAME.full.bgra (the
# full-range rule with nearest chroma of the device's YUV filter).
#   tools/moviefixtures.sh OUT_DIR
set -euo pipefail
out=$1
mkdir -p "$out"
source=(-f lavfi -i testsrc=size=64x48:rate=30:duration=2
        -f lavfi -i sine=frequency=440:duration=2:sample_rate=44100)
encode() {
  local name=$1
  shift
  ffmpeg -hide_banner -loglevel error -y "${source[@]}" "$@" "$out/$name"
  ffmpeg -hide_banner -loglevel error -y -i "$out/$name" -vf "$frames" -vsync 0 \
    -f rawvideo -pix_fmt bgra "$out/$name.bgra"
  ffmpeg -hide_banner -loglevel error -y -i "$out/$name" -vf "$frames,$full" -vsync 0 \
    -f rawvideo "$out/$name.full.bgra"
}
frames='select=eq(n\,0)+eq(n\,30)+eq(n\,45)+eq(n\,59)'
full=scale=in_range=full:out_range=full:in_color_matrix=bt601:flags=neighbor+full_chroma_int+accurate_rnd,format=bgra
# No B-frames: the platform's MP4 reader stamps their stream from the first
# decoded frame, not from the first shown one.
encode h264.mp4 -c:v libx264 -bf 0 -pix_fmt yuv420p -preset fast -crf 16 -c:a aac -b:a 128k
encode mpeg1.mpg -c:v mpeg1video -q:v 2 -c:a mp2 -b:a 128k
encode wmv.wmv -c:v wmv2 -q:v 2 -c:a wmav2 -b:a 128k
encode theora.ogv -c:v libtheora -q:v 9 -c:a libvorbis
# The H.264 movie inside an archive, as games ship their movies.
rm -rf "$out/Movies"
mkdir -p "$out/Movies"
cp "$out/h264.mp4" "$out/Movies/h264.mp4"
python3 "$(dirname "$0")/quovpack.py" pack "$out/Movies" "$out/Movies.quov"
