#!/usr/bin/env python3
"""Makes the archive benchmark's data: a tree of about 100 MB of files, the
same tree packed uncoded and LZ-coded, and the list of its files.

  make_archive_bench.py QUOVPACK OUT_DIR [MEGABYTES]
"""
import os
import random
import shutil
import subprocess
import sys

WORDS = [b"the ", b"map ", b"event ", b"\x00\x01\x02\x03", b"picture ", b"sound ", b"12345678", b"\r\n"]


def content(rng, size):
    """Game-like data: runs of words with random stretches between them."""
    parts = []
    total = 0
    while total < size:
        if rng.random() < 0.25:
            chunk = os.urandom(rng.randint(8, 64))
        else:
            chunk = b"".join(rng.choice(WORDS) for _ in range(rng.randint(4, 40)))
        parts.append(chunk)
        total += len(chunk)
    return b"".join(parts)[:size]


def main(quovpack, out, megabytes=100):
    rng = random.Random(20240)
    tree = os.path.join(out, "tree")
    shutil.rmtree(out, ignore_errors=True)
    names = []
    total = 0
    budget = megabytes * 1024 * 1024
    while total < budget:
        size = min(int(rng.expovariate(1 / 400000)) + 1, 4 * 1024 * 1024, budget - total)
        name = f"folder{len(names) % 8}/file{len(names)}.dat"
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(content(rng, size))
        names.append(name)
        total += size
    with open(os.path.join(out, "files.txt"), "w", newline="\n") as f:
        f.write("\n".join(names) + "\n")
    for archive, options in (("Plain.quov", []), ("Lz.quov", ["--lz"])):
        subprocess.run([sys.executable, quovpack, "pack", tree, os.path.join(out, archive),
                        "--key", "bench key", *options], check=True)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("done\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], *(int(a) for a in sys.argv[3:]))
