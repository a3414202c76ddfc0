#!/usr/bin/env python3
"""Writes the library's built-in font data (Source/Library/Font/FontBuiltInData.cpp).

  fontdata.py [--psf FILE] OUT.cpp

The character picture is a 128 x 128 one-bit BMP: 16 x 8 cells of 8 x 16
pixels, code i in row i / 16, column i % 16, ink white on (255, 0, 255).
The glyphs of codes 32-126 come from the 8 x 16 console font "Lat15-Fixed16"
of Debian's console-setup-linux package, made from the X11 "fixed" fonts,
which are in the public domain. The font-data image holds the metrics only.
"""
import argparse
import gzip
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quovpack import blob_text, lz_encode  # noqa: E402

DEFAULT_PSF = "/usr/share/consolefonts/Lat15-Fixed16.psf.gz"


def read_psf1(path):
    """Glyph rows by Unicode code point."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise SystemExit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    if height != 16 or not mode & 2:
        raise SystemExit(f"{path}: needs 8 x 16 glyphs with a Unicode table")
    glyphs = [data[4 + i * 16:4 + (i + 1) * 16] for i in range(count)]
    table = data[4 + count * 16:]
    by_code, glyph, at = {}, 0, 0
    in_sequence = False
    while glyph < count and at + 2 <= len(table):
        value = struct.unpack_from("<H", table, at)[0]
        at += 2
        if value == 0xFFFF:
            glyph, in_sequence = glyph + 1, False
        elif value == 0xFFFE:
            in_sequence = True
        elif not in_sequence:
            by_code.setdefault(value, glyphs[glyph])
    return by_code


def picture_bmp(glyphs):
    width = height = 128
    pitch = width // 8
    rows = [bytearray(pitch) for _ in range(height)]
    for code in range(32, 127):
        cell = glyphs.get(code)
        if cell is None:
            raise SystemExit(f"the font lacks U+{code:04X}")
        column, row = code % 16, code // 16
        for y in range(16):
            rows[row * 16 + y][column] = cell[y]
    pixels = b"".join(bytes(r) for r in reversed(rows))  # bottom-up
    palette = bytes((255, 0, 255, 0, 255, 255, 255, 0))  # blue, green, red, 0
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def font_image():
    block = bytearray(412 - 24)
    name = "ＭＳ ゴシック".encode("utf-16-le")
    block[0:len(name)] = name
    # thickness, size, height, leading, italic, reserved, cell width, char set, code format, base line
    struct.pack_into("<HHHHBBHHHh", block, 280 - 24, 6, 16, 18, 0, 0, 0, 40, 1, 0xFFFF, 15)
    block[344 - 24] = 0  # one bit per pixel
    packed = lz_encode(bytes(block))
    return b"FNTF" + struct.pack("<IIIII", 1, 24 + len(packed), 0, 0, 0) + packed


def cxx_lines(text):
    return "\n".join(f'    "{text[i:i + 100]}"' for i in range(0, len(text), 100))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--psf", default=DEFAULT_PSF)
    args = parser.parse_args(argv)
    picture = blob_text(picture_bmp(read_psf1(args.psf)))
    image = font_image()
    image_bytes = ",".join(str(b) for b in image)
    with open(args.output, "w", newline="\n") as f:
        f.write("// Written by tools/fontdata.py; the glyphs are from the public-domain X11 \"fixed\" 8x16 font.\n")
        f.write('#include "Font/FontBuiltInData.h"\n\n')
        f.write(f"const unsigned char Font_BuiltInImage[{len(image)}] = {{{image_bytes}}};\n")
        f.write(f"const int Font_BuiltInImageSize = {len(image)};\n\n")
        f.write(f"const char Font_BuiltInPictureText[{len(picture) + 1}] =\n{cxx_lines(picture)};\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
