#!/usr/bin/env bash
# Builds the native fuzz targets (every parser of game files and the text
# around them) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a count of inputs, a time,
# or whichever ends first.
#   tools/fuzz.sh [-n RUNS] [-t SECONDS] [-j JOBS] [-w WORK_DIR] [RUNS] [TARGET|SET ...]
# Sets: data (the game data readers), images (the image decoders), library
# (archives, sound, the ACM set-ups' bytes, movies, fonts, text), game (the
# player's own files, the pictures' save records, the code-page
# conversions); all (the default). -n defaults to 100,000 inputs; -j runs targets side by
# side (each single-threaded, under nice). Seeds are made here (each
# target's own samples and the test fixtures), and every fault's input is
# kept in the target's findings folder beside its driver, which seeds every
# later run. An input that faults inside an outside library (the first
# frame of its report past the sanitizer's own is the library's), which no
# mend of ours reaches, is kept in WORK_DIR/library-faults instead (it would
# fault every run) until a mend or a suppression serves it. Prints per
# target: inputs run, faults, coverage; fails when any target faults.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=100000
seconds=0
jobs=1
work=$here/build-fuzz
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -t) seconds=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -w) work=$2; shift 2 ;;
    [0-9]*) runs=$1; shift ;;
    *) wanted+=("$1"); shift ;;
  esac
done
[ ${#wanted[@]} -gt 0 ] || wanted=(all)
mkdir -p "$work/obj"
work=$(cd "$work" && pwd)
# Sources are named from the repository's top.
cd "$here"

# ---- the targets ----
# target NAME SET DRIVER DEFINE MALLOC_LIMIT_MB SEEDER LIBS SOURCES...
# DEFINE is passed to the driver only; SEEDER fills a corpus folder.
names=()
declare -A set_of driver_of define_of malloc_of seeder_of libs_of sources_of
target() {
  local name=$1
  names+=("$name")
  set_of[$name]=$2 driver_of[$name]=$3 define_of[$name]=$4 malloc_of[$name]=$5 seeder_of[$name]=$6 libs_of[$name]=$7
  shift 7
  sources_of[$name]="$*"
}

lib=Source/Library
core=(tests/Library/fuzz/LibraryStandIns.cpp $lib/Core/BaseFunc.cpp $lib/Text/Char.cpp $lib/Text/CharString.cpp
      $lib/Text/CharFormat.cpp)

data=()
for source in game/data/*.cpp; do
  # The library's file layer and the live game stay out of the native build.
  case "$(basename "$source")" in
    DebugText.cpp|GameFileSource.cpp|SaveFiles.cpp) ;;
    *) data+=("$source") ;;
  esac
done
data+=(game/base/ByteStreams.cpp game/base/TextCodeUpgrade.cpp game/base/ReplayLog.cpp game/base/WholeFile.cpp
       tests/game/data/fuzz/NativeStandIns.cpp)
readers=(basic project values common tiles map save container oldvalues oldsave)
for i in "${!readers[@]}"; do
  target "${readers[$i]}" data tests/game/data/fuzz/DataReaders_fuzz.cpp "ZUZI_FUZZ_READER=$i" 2048 seed_data -lz "${data[@]}"
done
# Writes, copies and round trips over the records of a read database.
target layout data tests/game/data/fuzz/RecordLayout_fuzz.cpp "" 2048 seed_written -lz "${data[@]}"

images=($lib/Image/{ImagePng,ImageBmp,ImageTga,ImageRaw,ImageDds,ImageLoad,ImageWrite,BaseImage,BaseImageBlocks}.cpp
        $lib/Image/{BaseImageMirror,BaseImageConvert,BaseImageDib}.cpp tests/Library/Image/fuzz/NativeStandIns.cpp
        "${core[@]}")
decoders=(png bmp tga bgra dbim chain dds)
for i in "${!decoders[@]}"; do
  target "${decoders[$i]}" images tests/Library/Image/fuzz/ImageDecoders_fuzz.cpp "ZUZI_FUZZ_LOADER=$i" 2100 seed_images \
      "-lz -ldeflate" "${images[@]}" tests/Library/Image/fuzz/LoaderStandIns.cpp
done
# The glue of the libraries, linked with Debian's builds of them.
glue=(jpeg exif tiff libpng)
for i in "${!glue[@]}"; do
  target "${glue[$i]}" images tests/Library/Image/fuzz/ImageDecoders_fuzz.cpp "ZUZI_FUZZ_LOADER=$((i + 7))" 2100 seed_images \
      "-ljpeg -ltiff -lpng -lz -ldeflate" "${images[@]}" $lib/Image/{ImageJpeg,ImageTiff,ImageLibPng}.cpp
done

# The YUV frame converters, checked against the colour rule.
target yuv images tests/Library/Image/fuzz/YuvFrames_fuzz.cpp "" 256 seed_yuv "" $lib/Image/BaseImageYuv.cpp \
    $lib/Image/BaseImageYuvAvx2.cpp

target sound library tests/Library/Sound/fuzz/SoundFiles_fuzz.cpp "" 256 seed_sound "-lvorbisfile -lvorbis -lopusfile -lopus -logg" \
    $lib/Sound/SoundConvert.cpp $lib/Sound/SoundMp3.cpp $lib/Sound/SoundLoopText.cpp \
    tests/Library/Sound/fuzz/NativeStandIns.cpp "${core[@]}"

# The MPEG audio frames alone, from MP3 seeds.
target mp3 library tests/Library/Sound/fuzz/Mp3Frames_fuzz.cpp "" 256 seed_mp3 "" $lib/Sound/SoundMp3.cpp "${core[@]}"
# The byte side of the platform codec's set-ups (WAVE chunks, the Layer-3 record).
target acm library tests/Library/Sound/fuzz/AcmSource_fuzz.cpp "" 256 seed_sound "" $lib/Sound/SoundAcmSource.cpp \
    $lib/Sound/SoundMp3.cpp "${core[@]}"
target stretch library tests/Library/Sound/fuzz/SoundStretch_fuzz.cpp "" 256 seed_written "" $lib/Sound/SoundStretch.cpp

target archive library tests/Library/Files/fuzz/Archives_fuzz.cpp "" 256 seed_archive "" \
    $lib/Files/Archive.cpp $lib/Files/ArchiveTable.cpp $lib/Files/ArchiveStream.cpp \
    tests/Library/Files/fuzz/NativeStandIns.cpp "${core[@]}"

target text library tests/Library/Text/fuzz/Text_fuzz.cpp "" 256 seed_text "" "${core[@]}"

target movie library tests/Library/Movie/fuzz/Movie_fuzz.cpp "" 512 seed_written "-ltheoraenc -ltheoradec -ltheora -logg" \
    $lib/Movie/MovieOggDecoder.cpp tests/Library/Movie/fuzz/NativeStandIns.cpp "${core[@]}"

target font library tests/Library/Font/fuzz/FontImages_fuzz.cpp "" 256 seed_font "" \
    $lib/Font/FontImage.cpp $lib/Font/FontBuiltInData.cpp $lib/Files/Archive.cpp tests/Library/Font/fuzz/NativeStandIns.cpp \
    "${core[@]}"

target commands game tests/game/events/fuzz/CommandScan_fuzz.cpp "" 256 seed_commands -lz \
    game/events/CommandScan.cpp "${data[@]}"

target textcodes game tests/game/presentation/fuzz/TextCodes_fuzz.cpp "" 256 seed_textcodes -lz \
    game/presentation/TextCodes.cpp game/presentation/StoredTextCodes.cpp tests/game/fuzz/GameStandIns.cpp "${data[@]}"

target csv game tests/game/events/fuzz/DatabaseCsv_fuzz.cpp "" 256 seed_csv -lz \
    game/events/DatabaseCsv.cpp game/presentation/StoredTextCodes.cpp game/base/TextBytes.cpp "${data[@]}"

# Event text files and the byte-level text checks (UTF-8, widths, codes).
target texts game tests/game/base/fuzz/TextBytes_fuzz.cpp "" 256 seed_texts "" game/base/TextBytes.cpp

# The code-page conversions around the system's (a native stand-in of it).
target codepages game tests/game/base/fuzz/GameText_fuzz.cpp "" 256 seed_codepages "" game/base/GameText.cpp \
    game/base/TextBytes.cpp tests/game/fuzz/CodePageStandIns.cpp

target startup game tests/game/startup/fuzz/StartupFiles_fuzz.cpp "" 256 seed_startup "" \
    game/base/GameSettings.cpp game/base/WholeFile.cpp game/startup/GameDataProbe.cpp tests/game/fuzz/StartupStandIns.cpp \
    tests/game/data/fuzz/NativeStandIns.cpp

target icons game tests/game/presentation/fuzz/IconList_fuzz.cpp "" 256 seed_icons "" game/presentation/IconListFile.cpp

# The pictures' records of saves, their texts through the code-page
# conversions: the block alone, and in whole save files.
pictures=(game/data/DebugText.cpp game/presentation/PictureSaveRecords.cpp game/presentation/PictureList.cpp
          game/presentation/TextDrawContext.cpp game/base/GameText.cpp game/base/TextBytes.cpp
          tests/game/fuzz/CodePageStandIns.cpp tests/game/fuzz/LiveGameStandIns.cpp "${data[@]}")
target pictures game tests/game/presentation/fuzz/PictureSave_fuzz.cpp "" 256 seed_written -lz "${pictures[@]}"
target savefile game tests/game/data/fuzz/SaveFiles_fuzz.cpp "" 256 seed_written -lz game/data/SaveFiles.cpp \
    "${pictures[@]}"

# ---- seeds ----
# Fixtures made by a script are made again when the script is newer.
fresh() { [ "$1/stamp" -nt "$2" ]; }
image_fixtures() {
  local script=$here/tests/Library/Image/make_image_fixtures.py
  fresh "$work/image-fixtures" "$script" || python3 "$script" "$work/image-fixtures" >/dev/null
}
# The target writes its own seeds.
seed_written() { ZUZI_FUZZ_SEED=$2 "$work/fuzz_$1" >/dev/null 2>&1; }
seed_data() {
  seed_written "$@"
  if [ "$1" = container ] && [ -d "$here/demo/Data" ]; then
    find "$here/demo/Data" -type f -exec cp {} "$2/" \;
  fi
}
seed_images() {
  declare -A patterns=([png]="png_*.png im_*.png" [bmp]="*.bmp" [tga]="*.tga" [bgra]="" [dbim]="*.dbim"
                       [chain]="*.png *.bmp *.tga *.dds *.dbim" [dds]="*.dds" [jpeg]="*.jpg" [exif]="*.jpg" [tiff]="*.tif*"
                       [libpng]="png_*.png im_*.png")
  for pattern in ${patterns[$1]}; do
    cp "$work/image-fixtures"/$pattern "$2/" 2>/dev/null || true
  done
  # The raw formats: a small image of each form.
  printf 'BGRA\x08\x08\x08\x08\x02\x00\x00\x00\x01\x00\x00\x00abcdefgh' >"$2/raw8.bgra"
  printf 'BGRA\x10\x10\x10\x10\x01\x00\x00\x00\x01\x00\x00\x0012345678' >"$2/raw16.bgra"
  python3 - "$2" <<'PY'
import struct, sys
# A 2 x 2 ARGB8 dump (mask form) and a 2 x 1 palette dump.
argb = struct.pack('<4siiiiiIQ5B', b'DBIM', 2, 2, 8, 0, 0, 72, 16, 0, 0, 0, 0, 4)
argb += bytes([32, 0, 0, 8, 8, 8, 8, 16, 8, 0, 24]) + struct.pack('<5I', 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0)
open(sys.argv[1] + '/argb.dbim', 'wb').write(argb + bytes(range(16)))
pal = struct.pack('<4siiiiiIQ5B', b'DBIM', 2, 1, 4, 0, 0, 76 + 1024, 4, 0, 0, 0, 0, 1)
pal += bytes([8, 24, 8, 8, 8, 8, 0, 16, 8, 0, 0]) + struct.pack('<5I', 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000)
open(sys.argv[1] + '/pal.dbim', 'wb').write(pal + struct.pack('<i', 255) + bytes(1024) + bytes([1, 2, 3, 4]))
PY
}
seed_yuv() {
  # A frame of each layout (the first byte) at a few sizes, whole and cut short.
  python3 - "$2" <<'PY'
import random, sys
random.seed(5)
for layout, need in enumerate((lambda w, h: w * h + h * (w // 2), lambda w, h: w * h + h // 2 * w,
                               lambda w, h: w * h + 2 * (h // 2) * (w // 2)) + (lambda w, h: 2 * w * h,) * 3):
    for w, h in ((37, 5), (64, 4), (6, 3)):
        body = bytes(random.randrange(256) for _ in range(need(w, h)))
        for cut in (0, 3):
            open('%s/l%d_%dx%d_%d' % (sys.argv[1], layout, w, h, cut), 'wb').write(
                bytes([layout, w & 255, w >> 8, h]) + body[:len(body) - cut])
PY
}
# JPEG and TIFF forms the glue treats apart: CMYK, grey, progressive, an
# Exif block; strips of one row, of a few, past the image, and tiles.
library_images() {
  [ "$1/glue-stamp" -nt "$1/stamp" ] && return 0
  local source=(-size 17x13 gradient:red-blue)
  convert "${source[@]}" -quality 80 "$1/glue_rgb.jpg"
  convert "${source[@]}" -colorspace CMYK "$1/glue_cmyk.jpg"
  convert "${source[@]}" -colorspace Gray "$1/glue_gray.jpg"
  convert "${source[@]}" -interlace JPEG "$1/glue_progressive.jpg"
  python3 - "$1/glue_rgb.jpg" "$1/glue_exif.jpg" <<'PY'
import struct, sys
jpeg = open(sys.argv[1], 'rb').read()
tiff = b'II*\0' + struct.pack('<IH', 8, 1) + struct.pack('<HHII', 0x0112, 3, 1, 6) + b'\0\0\0\0'
app1 = b'Exif\0\0' + tiff
open(sys.argv[2], 'wb').write(jpeg[:2] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + jpeg[2:])
PY
  for rows in 1 7 100; do
    convert "${source[@]}" -define tiff:rows-per-strip=$rows "$1/glue_strips$rows.tiff"
  done
  convert "${source[@]}" -colorspace CMYK "$1/glue_cmyk.tiff"
  convert "${source[@]}" -alpha set -compress LZW "$1/glue_rgba.tiff"
  convert "${source[@]}" -depth 16 "$1/glue_16bit.tiff"
  convert "${source[@]}" -define tiff:tile-geometry=16x16 "$1/glue_tiled.tiff"
  touch "$1/glue-stamp"
}
seed_sound() {
  local script=$here/tools/make-sound-fixtures.py
  fresh "$work/sound-fixtures" "$script" ||
      { python3 "$script" "$work/sound-fixtures" >/dev/null && touch "$work/sound-fixtures/stamp"; }
  # Files under 64 KB: the encoders' long ones only slow the fuzzer down.
  find "$work/sound-fixtures" -type f ! -name stamp -size -64k -exec cp {} "$2/" \;
  printf '\xef\xbb\xbfLOOPSTART=44100\r\nLOOPLENGTH=88200\r\n' >"$2/utf8_loop.txt"
  printf 'LOOPSTART=10\nLOOPEND=2000\n' >"$2/sjis_loop.txt"
  printf '\xff\xfeL\0O\0O\0P\0S\0T\0A\0R\0T\0=\x001\0\n\0L\0O\0O\0P\0E\0N\0D\0=\x009\0' >"$2/utf16_loop.txt"
}

seed_mp3() {
  seed_sound "$@"
  find "$2" -type f ! -name '*.mp3' -delete
}

seed_archive() {
  # A small tree packed in each form (the fixtures' archives are too large
  # to be mutated whole), and the fixtures' small raw LZ and Huffman streams.
  local tree=$work/archive-tree
  if [ ! -d "$tree" ]; then
    mkdir -p "$tree/sub/deeper" "$tree/empty"
    printf 'hello, archive' >"$tree/a.txt"
    head -c 3000 /dev/zero | tr '\0' 'x' >"$tree/sub/run.dat"
    seq 1 400 >"$tree/sub/deeper/numbers.txt"
  fi
  local form=0
  for options in "--key secret" "--key secret --lz" "--key secret --huffman" "--key secret --lz --huffman --huffman-kb 1" \
      "--unkeyed --lz" "--key secret --table-uncoded" "--key secret --layout no-root-entry" \
      "--key secret --layout root-entry-ones --layout empty-folder-ones"; do
    python3 "$here/tools/quovpack.py" pack "$tree" "$2/form$form.quov" $options
    form=$((form + 1))
  done
  local script=$here/tests/data/archive/make_fixtures.py
  fresh "$work/archive-fixtures" "$script" ||
      python3 "$script" "$here/tools/quovpack.py" "$work/archive-fixtures" >/dev/null
  find "$work/archive-fixtures/streams" -type f -size -8k -exec cp {} "$2/" \;
  printf 'SGVsbG8sIGFyY2hpdmUh' >"$2/base64.txt"
}
seed_text() {
  # A text of each code with each reading (the first two bytes choose them).
  python3 - "$2" <<'PY'
import sys
codes = ['cp932', 'gbk', 'cp949', 'big5', 'cp1252', 'iso8859_15', 'ascii', 'utf-16-le', 'utf-16-be',
         'utf-32-le', 'utf-32-be', 'utf-8']
texts = ['42 17 777', '0x1F ff 1f', 'VID_045E&PID_028E', '-9000000000 5', '3.25 -1e3', 'hello world',
         'abcdefgh', 'abc123,rest', 'name,12', '7 word%abc', 'wide text']
for i, code in enumerate(codes):
    for j, text in enumerate(texts):
        try:
            body = (text + '\u3042\u00e9').encode(code)
        except UnicodeEncodeError:
            body = text.encode(code)
        open('%s/t%02d_%02d' % (sys.argv[1], i, j), 'wb').write(bytes([i, j]) + body)
PY
}
seed_font() {
  seed_written "$@"
  # Images of glyphs in each pixel format and version, one packed, with kerning.
  python3 - "$2" <<'PY'
import struct, sys
def lz(data):
    body = b''.join(bytes([b, b]) if b == 0xA5 else bytes([b]) for b in data)
    return struct.pack('<II', len(data), 9 + len(body)) + b'\xa5' + body
def image(version, fmt, glyphs, kerning):
    gap = 44 if version == 0 else 0
    block = bytearray(412 - 24 - gap + 32 * len(glyphs) + 16 * len(kerning))
    block[0:18] = 'TestFace'.encode('utf-16-le') + b'\0\0'
    struct.pack_into('<4H', block, 280 - 24, 6, 16, 18, 0)
    struct.pack_into('<4H', block, 290 - 24, 16, 7, 0xFFFF, 14)
    if not gap:
        struct.pack_into('<I', block, 300 - 24, len(kerning))
    block[344 - 24 - gap] = fmt
    data, decode = b'', 0
    for i, (code, packed, w, h, pitch, pixels) in enumerate(glyphs):
        stored = lz(pixels) if packed else pixels
        struct.pack_into('<IBxhhhHHII', block, 412 - 24 - gap + 32 * i, code, packed, 1, 2, 10, w, h, len(data), pitch)
        data += stored
        decode = max(decode, len(pixels))
    for i, pair in enumerate(kerning):
        struct.pack_into('<4i', block, 412 - 24 + 32 * len(glyphs) + 16 * i, *pair)
    packed = lz(bytes(block))
    high = sum(1 for g in glyphs if g[0] > 0xFFFF)
    return b'FNTF' + struct.pack('<5I', version, 24 + len(packed), decode, len(glyphs), high) + packed + data
for version in (0, 1):
    for fmt, depth in ((0, 1), (1, 4), (2, 8)):
        pitch = (8 * depth + 7) // 8
        glyphs = [(0x41, 0, 8, 8, pitch, bytes(range(8 * pitch))), (0x42, 1, 8, 4, pitch, bytes([0xA5, 1] * (2 * pitch))),
                  (0x20001, 0, 4, 4, pitch, bytes(4 * pitch))]
        open('%s/v%d_f%d.fnt' % (sys.argv[1], version, fmt), 'wb').write(
            image(version, fmt, glyphs, [] if version == 0 else [(0x41, 0x42, -1, 0)]))
PY
}
seed_commands() {
  # Nested loops, a branch with cases, labels and jumps (code index, indent, label).
  printf '\x00\x00\x00\x0b\x01\x00\x01\x01\x00\x0b\x02\x00\x06\x01\x00\x06\x00\x00' >"$2/loops"
  printf '\x0b\x00\x00\x04\x00\x00\x0b\x01\x00\x05\x00\x00\x0b\x01\x00\x07\x00\x00' >"$2/cases"
  printf '\x02\x00\x00\x00\x00\x00\x03\x01\x00\x06\x00\x00\x03\x00\x01\x02\x00\x01' >"$2/labels"
  printf '\x08\x00\x00\x0b\x01\x00\x0a\x00\x00\x09\x00\x00' >"$2/prepared"
}
seed_textcodes() {
  # Each code the parser knows, in each mode (the first byte).
  local n=0
  for text in 'a\v[3]b\s[2]\self[1]\cself[4]' '\sys[5]\sysS[2]\udb[1:2:3]\cdb[0:1:2]\sdb[2:0:1]' \
      '\c[2]red\f[24]big\E\\<C>mid<R>' '@3\nline\r\n\pic[1]\-[2]\m[1]' '\v[\v[2]]\s[\v[1]]' \
      '\i[3]\ax[5]\ay[-2]\sp[4]\font[1]' '\v[' '\udb[1:2' ; do
    for modes in 0 1 2 7; do
      printf "\\x$(printf %02x $modes)%s" "$text" >"$2/codes$n"
      n=$((n + 1))
    done
  done
}
seed_csv() {
  # Plain, quoted and short lines, for a type, a first and a last record.
  printf '\x00\x01\x80name,hp,text\nslime,10,"a, b"\nbat,"3",""""\n' >"$2/plain.csv"
  printf '\x01\x00\x02name,a\r\nx,1\r\n"multi\nline",2\r\n,\r\n' >"$2/quoted.csv"
  printf '\x02\x3e\x80h\nonly\n"open' >"$2/open.csv"
}
seed_texts() {
  # A needle's length (the first byte), then the text: a BOM and CR LF,
  # control sequences, half-width and wide characters, a cut sequence.
  printf '\x02\xef\xbb\xbfline\r\nnext\r\n' >"$2/bom"
  printf '\x01a\x01\x03\x09b,c]d\x01\x02\x01e' >"$2/codes"
  printf '\x03\xef\xbd\xb1\xe3\x81\x82x\xe3\x81' >"$2/wide"
}
seed_codepages() {
  # A text in each of the data's pages (the first byte), with control
  # sequences, a cut double-byte character, and a locale name of its own.
  python3 - "$2" <<'PY'
import sys
for i, code in enumerate(['cp932', 'cp949', 'cp950', 'cp936', 'cp1252', 'utf-8']):
    for j, text in enumerate(['plain text', '\u3042\u00e9\u4e2d', 'caf\u00e9']):
        try:
            body = text.encode(code)
        except UnicodeEncodeError:
            body = text.encode(code, 'replace')
        open('%s/p%d_%d' % (sys.argv[1], i, j), 'wb').write(bytes([i]) + body + b'\x01\x03\x05x' + body[:3])
open(sys.argv[1] + '/named', 'wb').write(b'\xffdeu.1252\0gr\xfc\xdf')
PY
}
seed_icons() {
  # Lines of each ending, names of three and four digits, an empty line, no end.
  printf 'icon001.png\r\nicon0012.png\n\nIcon9999.PNG\nsub/icon12345.png' >"$2/list"
  printf 'icon\niconabcd.png\r\n\r' >"$2/short"
}
seed_startup() {
  # Game.ini, ArchiveKeys.txt, a command line and an archive head, cut by NUL bytes.
  python3 - "$2" <<'PY'
import struct, sys
ini = b'Start=1\r\nSoftModeFlag=0\r\nWindowModeFlag=-1\r\nSEandBGM=3  # note\r\nFrameSkip=1\r\nProxy=host\r\nProxyPort=80\r\n'
keys = b'10=alpha\r\n11=beta\n12=' + b'k' * 80
line = b'Zuzi.exe -f Other Test_Of_Main\tUse_Debug_Window -f'
for i, version in enumerate((0, 300, 314, 999)):
    head = struct.pack('<HHI', 0x5844, 8, 0) + bytes(36) + struct.pack('<I', version << 16) + bytes(16)
    open('%s/start%d' % (sys.argv[1], i), 'wb').write(b'\0'.join([ini, keys, line, head]))
open(sys.argv[1] + '/old', 'wb').write(b'Start=99999999999\n\0' + b'11=x\0-f\0DX\x07\0')
PY
}
# ---- build and run ----
selected=()
for name in "${names[@]}"; do
  for w in "${wanted[@]}"; do
    if [ "$w" = all ] || [ "$w" = "${set_of[$name]}" ] || [ "$w" = "$name" ]; then
      selected+=("$name")
      break
    fi
  done
done
[ ${#selected[@]} -gt 0 ] || { echo "no such target or set: ${wanted[*]}" >&2; exit 2; }

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$here/game" -I"$here/Source/Library" -I"$here/tests" $(pkg-config --cflags opusfile)
       -I"$here/tests/game/fuzz/include")
object_of() { local o=${1//\//_}; echo "$work/obj/${o%.cpp}.o"; }
# Each source is compiled once for every target that links it.
declare -A needed=()
for name in "${selected[@]}"; do
  for source in ${sources_of[$name]}; do needed[$source]=1; done
done
compile_flags="${flags[*]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}"
# A source named *Avx2.cpp is built for AVX2, as in the library.
printf '%s\n' "${!needed[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    'o=$(echo "{}" | tr / _); case "{}" in *Avx2.cpp) avx=-mavx2 ;; *) avx= ;; esac
     exec clang++ '"$compile_flags"' $avx -c "{}" -o "'"$work"'/obj/${o%.cpp}.o"'

# LeakSanitizer's known leaks of the libraries (see the file).
export LSAN_OPTIONS=suppressions=$here/tools/fuzz-leaks.supp:print_suppressions=0
# "library" when the first stack frame after the report's start that names
# a source line or a shared object names a shared object, else "ours"; the
# sanitizer's, libFuzzer's and the C library's frames (the abort, the copies
# a library calls) are passed over.
fault_place() {
  awk '/ERROR: |runtime error:/ { started = 1 }
       started && /^ *#[0-9]+ / && !/compiler-rt|sanitizer_common|asan_|lsan_|ubsan_|fuzzer::|\/libc\.so|nptl\/|sysdeps\/|stdlib\/|signal\// {
         if ($0 ~ /\.(c|cc|cpp|h):[0-9]+/) { print "ours"; found = 1; exit }
         if ($0 ~ /\/lib[^ \/]*\.so[.0-9]*\+0x/) { print "library"; found = 1; exit }
       }
       END { if (!found) print "ours" }' "$1"
}
run_one() {
  local name=$1 binary=$work/fuzz_$1 corpus=$work/corpus_$1 log=$work/fuzz_$1.log objects=()
  local findings
  findings=$(dirname "$here/${driver_of[$name]}")/findings/$name
  for source in ${sources_of[$name]}; do objects+=("$(object_of "$source")"); done
  local define=()
  [ -z "${define_of[$name]}" ] || define=(-D"${define_of[$name]}")
  clang++ "${flags[@]}" "${define[@]}" "${objects[@]}" "$here/${driver_of[$name]}" ${libs_of[$name]} -lpthread \
      -o "$binary" 2>"$work/link_$name.log" || { echo "$name: does not build, see $work/link_$name.log"; return 1; }
  rm -rf "$corpus"
  mkdir -p "$corpus"
  "${seeder_of[$name]}" "$name" "$corpus"
  [ ! -d "$findings" ] || cp "$findings"/* "$corpus/" 2>/dev/null || true
  local limit=()
  [ "$seconds" = 0 ] || limit=(-max_total_time="$seconds")
  local status=0
  nice "$binary" -runs="$runs" "${limit[@]}" -max_len=65536 -seed=1 -rss_limit_mb=4096 \
      -malloc_limit_mb="${malloc_of[$name]}" -artifact_prefix="$work/$name-" "$corpus" >"$log" 2>&1 || status=$?
  local done coverage
  done=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || true)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  if [ "$status" = 0 ]; then
    echo "$name: ${done:-0} inputs, 0 faults, ${coverage:-cov: 0}"
    return 0
  fi
  done=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
  local kept=$findings
  [ "$(fault_place "$log")" = ours ] || kept=$work/library-faults/$name
  mkdir -p "$kept"
  for artifact in "$work/$name"-*; do
    if [ -f "$artifact" ]; then mv "$artifact" "$kept/"; fi
  done
  echo "$name: ${done:-0} inputs, 1 fault, ${coverage:-cov: 0}; see $log, its input is kept in ${kept#$here/}"
  return 1
}
# The image targets share their fixtures: made once, before they run.
for name in "${selected[@]}"; do
  if [ "${seeder_of[$name]}" = seed_images ]; then
    image_fixtures
    library_images "$work/image-fixtures"
    break
  fi
done
# Targets run side by side, at most $jobs at a time; lines print in order.
for name in "${selected[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  {
    status=0
    run_one "$name" >"$work/result_$name" 2>&1 || status=$?
    echo $status >"$work/status_$name"
  } &
done
wait
failed=0
for name in "${selected[@]}"; do
  cat "$work/result_$name"
  [ "$(cat "$work/status_$name")" = 0 ] || failed=1
done
exit $failed
