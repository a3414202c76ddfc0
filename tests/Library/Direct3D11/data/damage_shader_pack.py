"""Writes a copy of a shader pack ([N 16-bit sizes][bodies]) whose entry
INDEX keeps its size but holds bytes that are no shader.

    damage_shader_pack.py PACK COUNT INDEX OUTPUT
"""
import struct
import sys


def main(pack, count, index, output):
    data = bytearray(open(pack, "rb").read())
    sizes = struct.unpack_from("<%dH" % count, data)
    if 2 * count + sum(sizes) != len(data):
        sys.exit("%s: not a pack of %d entries" % (pack, count))
    start = 2 * count + sum(sizes[:index])
    data[start:start + sizes[index]] = b"\x5a" * sizes[index]
    open(output, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
