#!/usr/bin/env python3
"""Writes the sound tests' fixtures into a folder: WAVE files from sox, Ogg
Vorbis from oggenc (with loop tags), Opus from opusenc, and WAVE files with
`smpl` chunks or damaged headers written here."""
import os
import struct
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


# name, format options, synth arguments
waves = [
    ("tone440.wav", "-r 44100 -c 2 -b 16 -e signed-integer", "synth 1 sine 440 vol 0.5"),
    ("pcm8.wav", "-r 22050 -c 1 -b 8 -e unsigned-integer", "synth 0.5 sine 300 vol 0.7"),
    ("pcm24.wav", "-r 44100 -c 2 -b 24 -e signed-integer", "synth 0.5 sine 500 vol 0.7"),
    ("pcm32.wav", "-r 48000 -c 2 -b 32 -e signed-integer", "synth 0.5 sine 700 vol 0.7"),
    ("float.wav", "-r 44100 -c 2 -b 32 -e floating-point", "synth 0.5 sine 600 vol 0.9"),
    ("mono44.wav", "-r 44100 -c 1 -b 16 -e signed-integer", "synth 1 sine 523 vol 0.5"),
    ("bgm.wav", "-r 44100 -c 2 -b 16 -e signed-integer", "synth 3 sine 330 sine 495 vol 0.4"),
    ("short.wav", "-r 44100 -c 2 -b 16 -e signed-integer", "synth 0.5 sine 880 vol 0.4"),
    # Sweeps, which line up with another decode of them at one offset only.
    ("sweep.wav", "-r 44100 -c 2 -b 16 -e signed-integer", "synth 3 sine 200-2000 sine 3000-300 vol 0.5"),
]
for name, options, synth in waves:
    # wavpcm: the plain header, not the extensible one sox writes for wide samples.
    subprocess.run(["sox", "-q", "-R", "-n"] + options.split() + ["-t", "wavpcm", path(name)] + synth.split(), check=True)

ogg = [
    ("bgm_loop.ogg", "bgm.wav", ["LOOPSTART=44100", "LOOPLENGTH=88200"]),
    ("bgm.ogg", "bgm.wav", []),
    ("start_only.ogg", "short.wav", ["LOOPSTART=1000"]),
    ("length_only.ogg", "short.wav", ["LOOPLENGTH=2000"]),
    ("start_text.ogg", "short.wav", ["LOOPSTART=abc", "LOOPLENGTH=500"]),
    ("start_space.ogg", "short.wav", ["LOOPSTART= 100abc", "LOOPLENGTH=50"]),
    ("lower_case.ogg", "short.wav", ["loopstart=100", "looplength=50"]),
    ("two_starts.ogg", "short.wav", ["LOOPSTART=10", "LOOPSTART=20", "LOOPLENGTH=30"]),
    ("negative_start.ogg", "short.wav", ["LOOPSTART=-1"]),
    ("start_past_end.ogg", "short.wav", ["LOOPSTART=999999"]),
]
for name, source, tags in ogg:
    command = ["oggenc", "-Q", "-q", "3", "-o", path(name)]
    for tag in tags:
        command += ["-c", tag]
    subprocess.run(command + [path(source)], check=True)

for name, source in [("tone.opus", "tone440.wav"), ("mono.opus", "mono44.wav")]:
    subprocess.run(["opusenc", "--quiet", path(source), path(name)], check=True)


def riff(chunks, container=b"RIFF"):
    body = b"WAVE" + b"".join(chunks)
    return container + struct.pack("<I", len(body)) + body


def chunk(name, data, claimed=None):
    size = len(data) if claimed is None else claimed
    pad = b"\0" if len(data) % 2 else b""
    return name + struct.pack("<I", size) + data + pad


def fmt(tag=1, channels=2, rate=44100, block=4, bits=16, avg=None, size=16):
    avg = rate * block if avg is None else avg
    data = struct.pack("<HHIIHH", tag, channels, rate, avg, block, bits)
    return chunk(b"fmt ", (data + b"\0\0")[:size])


def smpl(start, end, size=60):
    head = struct.pack("<9I", 0, 0, 22675, 60, 0, 0, 0, 1, 0)
    loop = struct.pack("<6I", 0, 0, start, end, 0, 0)
    return chunk(b"smpl", (head + loop)[:size])


pcm = bytes((i * 7) & 0xFF for i in range(40000))
files = {
    "smpl_behind.wav": riff([fmt(), chunk(b"data", pcm), smpl(1000, 2000)]),
    "smpl_front.wav": riff([smpl(3000, 4000), fmt(), chunk(b"data", pcm)]),
    "smpl_both.wav": riff([smpl(3000, 4000), fmt(), chunk(b"data", pcm), smpl(1000, 2000), smpl(5, 6)]),
    "smpl_short.wav": riff([fmt(), chunk(b"data", pcm), smpl(1000, 2000, size=56)]),
    "smpl_outside.wav": riff([fmt(), chunk(b"data", pcm), smpl(1000, 999999)]),
    "odd_chunk.wav": riff([chunk(b"junk", b"abc"), fmt(), chunk(b"data", pcm[:4001])]),
    "fmt16_block8.wav": riff([fmt(channels=2, block=8, bits=24), chunk(b"data", pcm)]),
    "zero_channels.wav": riff([fmt(channels=0), chunk(b"data", pcm)]),
    "zero_block.wav": riff([fmt(block=0), chunk(b"data", pcm)]),
    "zero_rate.wav": riff([fmt(avg=0), chunk(b"data", pcm)]),
    "truncated.wav": riff([fmt(), chunk(b"data", pcm[:1000], claimed=400000)]),
    "adpcm.wav": riff([fmt(tag=2), chunk(b"data", pcm)]),
    "extensible.wav": riff([fmt(tag=0xFFFE), chunk(b"data", pcm)]),
    "no_data.wav": riff([fmt()]),
    "float_special.wav": riff([fmt(tag=3, channels=1, block=4, bits=32),
                               chunk(b"data", struct.pack("<8f", 1.0, -1.0, 0.99999, -0.00001, 2.0, -7.0,
                                                          float("inf"), float("-inf")) + b"\0\0\xc0\x7f")]),
    # Headers that once overran a buffer: 80 bytes of float at 1 Hz claiming
    # 176,400 bytes per second, and 200 bytes claiming 3.6 GB per second.
    "finding_float_rates.wav": riff([fmt(tag=3, channels=1, rate=1, avg=176400, block=4, bits=32),
                                     chunk(b"data", struct.pack("<9f", *(i / 10 for i in range(9))))]),
    "finding_huge_rate.wav": riff([fmt(rate=900000000), chunk(b"data", pcm[:156])]),
}
for name, data in files.items():
    with open(path(name), "wb") as f:
        f.write(data)
# Truncated Ogg: the first half of a real file.
with open(path("bgm.ogg"), "rb") as f:
    whole = f.read()
with open(path("truncated.ogg"), "wb") as f:
    f.write(whole[: len(whole) // 2])

# Compressed WAVE files for the platform's codecs, with sox's own decode of
# each as the reference.
for name, options in [("acm_msadpcm.wav", "-e ms-adpcm"), ("acm_imaadpcm.wav", "-e ima-adpcm"),
                      ("acm_alaw.wav", "-e a-law"), ("acm_ulaw.wav", "-e u-law"),
                      ("acm_gsm.wav", "-r 8000 -c 1 -e gsm-full-rate")]:
    subprocess.run(["sox", "-q", "-R", path("short.wav")] + options.split() + [path(name)], check=True)
    subprocess.run(["sox", "-q", "-R", path(name), "-b", "16", "-e", "signed-integer", "-t", "wavpcm",
                    path(name.replace(".wav", "_ref.wav"))], check=True)


# MPEG audio written here: silent Layer III frames (all side information
# zero) and a Layer I tone: the lowest subband (sampled at rate / 32) holds
# 0, +a, 0, -a, which the synthesis filter turns into a sine at rate / 128.
def mp3_frame(b2=0x90, b3=0x00):
    header = bytes([0xFF, 0xFB, b2, b3])
    rate = [44100, 48000, 32000][(b2 >> 2) & 3]
    kbits = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][b2 >> 4]
    return header + bytes(144000 * kbits // rate + ((b2 >> 1) & 1) - 4)


def layer1_tone_frame():
    bits = "11111111" "11111111" "1100" "0000" "11" "000000"  # 384 kbit/s, 44.1 kHz, mono
    bits += "0011" + "0000" * 31  # subband 0 takes 4 bits a sample
    bits += format(6, "06b")  # scale factor 2 * 2^-2
    bits += "".join(format(code, "04b") for code in [7, 14, 7, 0] * 3)  # 15 levels: 7 is zero
    size = (12000 * 384 // 44100) * 4
    bits += "0" * (size * 8 - len(bits))
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


id3v24 = b"ID3\x04\x00\x10\x00\x00\x00\x14" + b"\xff\xff\xff\xff" + bytes(16) + b"3DI\x04\x00\x10\x00\x00\x00\x14"
id3v1 = b"TAG" + bytes(125)
mpeg = {
    "silence.mp3": id3v24 + mp3_frame() * 40 + id3v1,
    "lower_rate_first.mp3": mp3_frame(b2=0x98) * 3 + mp3_frame() * 20,
    "rate_change.mp3": mp3_frame() * 5 + mp3_frame(b2=0x94) * 5 + mp3_frame() * 5,
    "bad_sync.mp3": mp3_frame() * 5 + b"\xff\xff\xff\xff" + mp3_frame() * 5,
    "layer1_tone.mp3": layer1_tone_frame() * 115,
}
for name, data in mpeg.items():
    with open(path(name), "wb") as f:
        f.write(data)


# Coded sound for the system's decoders, from Debian's encoders, with
# ffmpeg's decode of each as the reference: MP3 at a constant and a variable
# bit rate and with ID3 tags at both ends (lame), WMA and AAC in MP4 (ffmpeg).
def encode(name, command):
    subprocess.run(command, check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path(name), "-fflags", "+bitexact",
                    "-c:a", "pcm_s16le", "-f", "wav", path(name.rsplit(".", 1)[0] + "_ref.wav")], check=True)


source = path("sweep.wav")
for name, options in [("lame_cbr.mp3", "-b 128"), ("lame_vbr.mp3", "-V 4"),
                      ("lame_id3.mp3", "-b 96 --add-id3v2 --tt Title --ta Artist --tl Album --ty 2024")]:
    encode(name, ["lame", "--quiet"] + options.split() + [source, path(name)])
for name, codec in [("wma_sound.wma", "wmav2"), ("aac_sound.m4a", "aac")]:
    encode(name, ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-fflags", "+bitexact",
                  "-c:a", codec, "-b:a", "128k", path(name)])

# The same CBR stream with a false sync (an invalid bit-rate index) after
# its first frame: the library's frame walk refuses it, the system's parser
# steps over it.
with open(path("lame_cbr.mp3"), "rb") as f:
    cbr = f.read()
first = 144000 * 128 // 44100 + ((cbr[2] >> 1) & 1)
with open(path("lame_false_sync.mp3"), "wb") as f:
    f.write(cbr[:first] + b"\xff\xfb\xf0\x00" + cbr[first:])
# Damaged: cut in half, and the header of each kind overwritten.
for name in ["lame_cbr.mp3", "wma_sound.wma", "aac_sound.m4a"]:
    with open(path(name), "rb") as f:
        whole = f.read()
    stem, extension = name.rsplit(".", 1)
    with open(path(stem + "_half." + extension), "wb") as f:
        f.write(whole[: len(whole) // 2])
    with open(path(stem + "_garbled." + extension), "wb") as f:
        f.write(bytes((i * 37 + 11) & 0xFF for i in range(64)) + whole[64:])
