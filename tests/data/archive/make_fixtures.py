#!/usr/bin/env python3
"""Makes the archive test's source tree, archives and raw streams.

  make_fixtures.py QUOVPACK OUT_DIR
"""
import os
import shutil
import subprocess
import sys

SIZES = [0, 1, 2, 3, 8, 100, 1023, 1024, 1025, 2047, 2048, 2049, 3000,
         4095, 4096, 4097, 20000, 70000]

# name, quovpack options
ARCHIVES = [
    ("plain", ["--key", "secret"]),
    ("lz", ["--key", "secret", "--lz"]),
    ("huffman", ["--key", "secret", "--huffman"]),
    ("huffman1", ["--no-key", "--huffman", "--huffman-kb", "1"]),
    ("huffman2", ["--key", "", "--huffman", "--huffman-kb", "2"]),
    ("huffman0", ["--key", "abc", "--huffman", "--huffman-kb", "0"]),
    ("lzhuffman1", ["--key", "a rather longer key text", "--lz", "--huffman", "--huffman-kb", "1"]),
    ("unkeyed", ["--unkeyed", "--lz", "--huffman"]),
    ("tableuncoded", ["--key", "secret", "--table-uncoded", "--lz"]),
    ("utf16", ["--key", "secret", "--lz", "--codepage", "1200"]),
]


def content(size, kind):
    state = size * 7919 + kind
    out = bytearray()
    words = [b"the ", b"quick ", b"archive ", b"holds ", b"every ", b"map\r\n", b"\x00\x01", b"DX"]
    while len(out) < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        if kind == 0:
            out += words[state >> 16 & 7]
        elif kind == 1:
            out.append(state >> 16 & 0xFF)
        else:
            out += bytes([state >> 16 & 0xFF]) * (1 + (state >> 8 & 15))
    if size > 66000:
        # A repeat further back than 64 KB needs a three-byte distance.
        out[size - 200:size] = out[0:200]
    return bytes(out[:size])


GAME_KEY = "game key text"


def make_game(run, out):
    """A game's data folder and its archive, and a name whose case depends on the code page."""
    files = {
        "BasicData/Game.dat": content(30000, 1),
        "BasicData/CDataBase.dat": content(4000, 0),
        "Map/Map001.mps": content(12000, 2),
        "Both.txt": b"read from the archive\r\n",
        "ten.bin": b"0123456789",
    }
    data = os.path.join(out, "game", "Data")
    for name, body in files.items():
        os.makedirs(os.path.dirname(os.path.join(data, name)), exist_ok=True)
        with open(os.path.join(data, name), "wb") as f:
            f.write(body)
    run("pack", data, os.path.join(out, "Data.quov"), "--key", GAME_KEY, "--lz")
    # In code page 932 the "a" after U+3041 is the trail byte of a
    # double-byte character and stays lower case; in UTF-8 it is a letter.
    names = os.path.join(out, "names")
    os.makedirs(names, exist_ok=True)
    with open(os.path.join(names, "\u3041a.txt"), "wb") as f:
        f.write(b"code page test")
    run("pack", names, os.path.join(out, "utf8names.quov"), "--key", "secret", "--codepage", "65001")


# Layouts that other writers produce, over a tree with identical files and an
# empty folder; name, quovpack options.
LAYOUT_ARCHIVES = [
    ("rootentryones", ["--key", "secret", "--lz", "--layout", "root-entry-ones"]),
    ("rootentryonesuncoded", ["--key", "secret", "--table-uncoded", "--layout", "root-entry-ones"]),
    ("norootentry", ["--key", "secret", "--lz", "--layout", "no-root-entry"]),
    ("emptyfolderones", ["--key", "secret", "--layout", "empty-folder-ones"]),
    ("sharedruns", ["--unkeyed", "--lz", "--layout", "share-identical"]),
]

# Above 4 GB, and an LZ stream long enough for the size to pass the format's
# expansion bound.
CLAIMED_SIZE = (1 << 32) + 64


def make_layouts(run, out):
    files = {
        "twin.txt": content(3000, 0),
        "Other.bin": content(5000, 1),
        "sub/twin.txt": content(3000, 0),
        "sub/deeper/twin.txt": content(3000, 0),
        "sub/deeper/Run.dat": content(9000, 2),
    }
    tree = os.path.join(out, "layouts")
    os.makedirs(os.path.join(tree, "empty"), exist_ok=True)
    for name, body in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(body)
    for name, options in LAYOUT_ARCHIVES:
        run("pack", tree, os.path.join(out, name + ".quov"), *options)
    claimed = os.path.join(out, "claimed")
    os.makedirs(claimed, exist_ok=True)
    with open(os.path.join(claimed, "big.bin"), "wb") as f:
        f.write(content(2100000, 1))
    with open(os.path.join(claimed, "small.txt"), "wb") as f:
        f.write(b"still readable\r\n")
    run("pack", claimed, os.path.join(out, "claimed.quov"), "--key", "secret", "--lz",
        "--claim-size", f"big.bin={CLAIMED_SIZE}")


def main(quovpack, out):
    tree = os.path.join(out, "tree")
    shutil.rmtree(out, ignore_errors=True)
    for folder in ("sub/deeper", "empty", "streams"):
        os.makedirs(os.path.join(tree if folder != "streams" else out, folder), exist_ok=True)
    files = {}
    for size in SIZES:
        files[f"size{size}.bin"] = content(size, size % 3)
    files["abcd"] = b"four"
    files["abcde"] = b"five!"
    files["MixedCase.Txt"] = b"Mixed case name\r\n"
    files["sub/File.txt"] = content(5000, 0)
    files["sub/deeper/Run.dat"] = content(9000, 2)
    for name, data in files.items():
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    # Fixed dates: every build packs the same fixtures, so a test's result
    # never depends on when the files were made.
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    run = lambda *args: subprocess.run([sys.executable, quovpack, *args], check=True, env=env)
    for name, options in ARCHIVES:
        run("pack", tree, os.path.join(out, name + ".quov"), *options)
    for size in SIZES:
        source = os.path.join(tree, f"size{size}.bin")
        run("lz", source, os.path.join(out, "streams", f"lz{size}.bin"))
        run("huffman", source, os.path.join(out, "streams", f"huffman{size}.bin"))
    run("blob", os.path.join(tree, "sub/File.txt"), os.path.join(out, "blob.txt"))
    make_game(run, out)
    make_layouts(run, out)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("done\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
