"""Packs the demo's data folder into archives keyed "newcomer": whole, and
with one byte flipped in the middle of BasicData/CommonEvent.dat or of
MapData/Title.map, so that the file's own check fails inside an archive that
opens.

    pack_demo.py DEMO_DATA OUT_DIR QUOVPACK
"""
import os
import shutil
import subprocess
import sys
import tempfile

data, out, quovpack = sys.argv[1:4]
os.makedirs(out, exist_ok=True)


def pack(source, name):
    subprocess.run([sys.executable, quovpack, "pack", source, os.path.join(out, name), "--key", "newcomer"],
                   check=True)


pack(data, "whole.quov")
for damaged, name in (("BasicData/CommonEvent.dat", "damaged-file.quov"), ("MapData/Title.map", "damaged-title.quov")):
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, "Data")
        shutil.copytree(data, copy)
        path = os.path.join(copy, damaged)
        with open(path, "r+b") as f:
            f.seek(os.path.getsize(path) // 2)
            byte = f.read(1)[0]
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte ^ 0x40]))
        pack(copy, name)
