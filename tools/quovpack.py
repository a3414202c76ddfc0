#!/usr/bin/env python3
"""Builds DXA archives (".quov") from a folder, and Base64 blobs of built-in data.

  quovpack.py pack SRC_DIR OUT.quov [--key TEXT | --no-key] [--lz] [--huffman]
              [--huffman-kb K] [--unkeyed] [--table-uncoded] [--codepage CP]
              [--layout FORM ...] [--claim-size NAME=SIZE ...]
  quovpack.py blob IN OUT.txt [--no-lz] [--cxx NAME [--writable]]
  quovpack.py lz IN OUT          raw LZ stream of one file
  quovpack.py huffman IN OUT     raw Huffman code of one file

Without --key or --no-key the archive uses the default key text; --key ""
gives an empty key text, which keys the files differently.

Layouts that other writers of the format produce (--layout):
  root-entry-ones    the root record's own entry is all ones
  no-root-entry      no entry names the root; its own entry is its first child
  empty-folder-ones  an empty folder's first entry is all ones
  share-identical    files whose stored bytes are identical share one run
--claim-size writes SIZE as the data size of the file NAME (a path from the
source folder) whatever it holds: a damaged entry for the reader's tests.
"""
import argparse
import os
import struct
import sys

DEFAULT_KEY = b"QMRPLKTZ"
NONE64 = 0xFFFFFFFFFFFFFFFF
DIRECTORY = 0x10
ARCHIVE_ATTRIBUTE = 0x20
FLAG_UNKEYED = 1
FLAG_TABLE_UNCODED = 2
HUFFMAN_WHOLE = 255

CODECS = {
    932: "cp932", 936: "gbk", 949: "cp949", 950: "cp950", 1252: "cp1252",
    32764: "iso8859_15", 1200: "utf-16-le", 1201: "utf-16-be",
    32766: "utf-32-le", 32767: "utf-32-be", 65001: "utf-8",
}


# --- checksum and keys ------------------------------------------------------

def _crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


CRC_TABLE = _crc_table()


def crc32(data):
    c = 0xFFFFFFFF
    for b in data:
        c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >> 8)
    return c ^ 0xFFFFFFFF


def derive_key(text):
    if len(text) < 4:
        text = text + DEFAULT_KEY
    even = crc32(text[0::2])
    odd = crc32(text[1::2])
    return bytes([(even >> s) & 0xFF for s in (0, 8, 16, 24)] +
                 [(odd >> s) & 0xFF for s in (0, 8, 16)])


def xor_key(data, key, position):
    return bytes(b ^ key[(position + i) % 7] for i, b in enumerate(data))


# --- LZ ---------------------------------------------------------------------

MIN_MATCH = 4
MAX_MATCH = 8195
MAX_DISTANCE = 1 << 24
CHAIN_DEPTH = 48


def lz_encode(data):
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    escape = min(range(256), key=lambda v: counts[v])
    out = bytearray()
    heads = {}
    previous = [0] * len(data)
    n = len(data)

    def insert(at):
        if at + MIN_MATCH <= n:
            h = data[at:at + MIN_MATCH]
            previous[at] = heads.get(h, -1)
            heads[h] = at

    i = 0
    while i < n:
        best_len, best_dist = 0, 0
        if i + MIN_MATCH <= n:
            candidate = heads.get(data[i:i + MIN_MATCH], -1)
            depth = 0
            limit = min(MAX_MATCH, n - i)
            while candidate >= 0 and depth < CHAIN_DEPTH and i - candidate <= MAX_DISTANCE:
                length = MIN_MATCH
                while length < limit and data[candidate + length] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_dist = length, i - candidate
                    if length == limit:
                        break
                candidate = previous[candidate]
                depth += 1
        distance_bytes = 1 if best_dist <= 0x100 else 2 if best_dist <= 0x10000 else 3
        # A 4-byte match with a 3-byte distance would not save anything.
        if best_len >= MIN_MATCH and best_len > distance_bytes + 1:
            code = best_len - MIN_MATCH
            e = (distance_bytes - 1) | (code & 0x1F) << 3
            extra = code >> 5
            if extra:
                e |= 4
            out.append(escape)
            out.append(e if e < escape else e + 1)
            if extra:
                out.append(extra)
            out += (best_dist - 1).to_bytes(distance_bytes, "little")
            for at in range(i, i + best_len):
                insert(at)
            i += best_len
        else:
            b = data[i]
            out.append(b)
            if b == escape:
                out.append(escape)
            insert(i)
            i += 1
    return struct.pack("<IIB", n, len(out) + 9, escape) + bytes(out)


# --- Huffman ----------------------------------------------------------------

class BitWriterMsb:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for s in range(count - 1, -1, -1):
            self.bits.append((value >> s) & 1)

    def put_size(self, value):
        width = max(value.bit_length(), 1)
        self.put(width - 1, 6)
        self.put(value, width)

    def to_bytes(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i >> 3] |= bit << (7 - (i & 7))
        return out


def huffman_weights(data):
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    top = max(counts) if data else 0
    if top <= 0xFFFF:
        return counts
    # Scale into 16 bits, keeping every used byte value above zero.
    return [0 if c == 0 else max(1, c * 0xFFFF // top) for c in counts]


def huffman_codes(weights):
    """Bit strings of the 256 leaves, from the merge order of the format."""
    weight = list(weights)
    parent_free = [True] * 256
    children = {}
    for node in range(256, 511):
        first = second = None
        for i in range(node):
            if not parent_free[i]:
                continue
            if first is None:
                first = i
            elif weight[i] < weight[first]:
                first, second = i, first
            elif second is None or weight[i] < weight[second]:
                second = i
        weight.append(weight[first] + weight[second])
        parent_free.append(True)
        parent_free[first] = parent_free[second] = False
        children[node] = (first, second)
    codes = [None] * 256
    stack = [(510, [])]
    while stack:
        node, path = stack.pop()
        if node < 256:
            codes[node] = path
        else:
            stack.append((children[node][0], path + [0]))
            stack.append((children[node][1], path + [1]))
    return codes


def huffman_encode(data):
    weights = huffman_weights(data)
    header = BitWriterMsb()
    header.put_size(len(data))
    header.put_size(0)  # the second size is not read back
    previous = 0
    for i, w in enumerate(weights):
        if i == 0:
            sign, value = 0, w
        else:
            delta = w - previous
            sign, value = (1, -delta) if delta < 0 else (0, delta)
        k = 0
        while value >= 1 << (2 * k + 2):
            k += 1
        header.put(k, 3)
        header.put(sign, 1)
        header.put(value, 2 * k + 2)
        previous = w
    codes = huffman_codes(weights)
    out = header.to_bytes()
    accumulator = 0
    filled = 0
    body = bytearray()
    for b in data:
        for bit in codes[b]:
            accumulator |= bit << filled
            filled += 1
            if filled == 8:
                body.append(accumulator)
                accumulator = filled = 0
    if filled:
        body.append(accumulator)
    return bytes(out + body)


# --- Base64 blobs -----------------------------------------------------------

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def base64_chars(data):
    out = []
    for g in range(0, len(data), 3):
        chunk = data[g:g + 3]
        value = int.from_bytes(chunk + bytes(3 - len(chunk)), "big")
        chars = [ALPHABET[(value >> s) & 63] for s in (18, 12, 6, 0)]
        out += chars[:len(chunk) + 1]
    return "".join(out)


def blob_text(data, lz=True):
    payload = lz_encode(data) if lz else data
    return base64_chars(struct.pack("<I", len(payload))) + base64_chars(payload)


# --- archive ----------------------------------------------------------------

def search_name(name, codec):
    return "".join(c.upper() if "a" <= c <= "z" else c for c in name).encode(codec)


def name_record(name, codec):
    search = search_name(name, codec)
    units = len(search) // 4 + 1
    padded = search + bytes(units * 4 - len(search))
    terminator = bytes(len("\0".encode(codec)))
    return (struct.pack("<HH", units, sum(search) & 0xFFFF) + padded +
            name.encode(codec) + terminator)


def filetime(seconds):
    return int(seconds * 10_000_000) + 116444736000000000


class Node:
    def __init__(self, path, name, is_dir, parent=None):
        self.path, self.name, self.is_dir, self.parent = path, name, is_dir, parent
        self.children = []
        # SOURCE_DATE_EPOCH, when set, stands for every date: the same tree
        # then always packs to the same bytes.
        fixed = os.environ.get("SOURCE_DATE_EPOCH")
        if fixed is not None:
            self.times = (filetime(int(fixed)),) * 3
        else:
            st = os.stat(path)
            self.times = (filetime(st.st_ctime), filetime(st.st_atime), filetime(st.st_mtime))


def scan(path, name="", parent=None):
    node = Node(path, name, True, parent)
    for child in sorted(os.listdir(path)):
        full = os.path.join(path, child)
        if os.path.isdir(full):
            node.children.append(scan(full, child, node))
        else:
            node.children.append(Node(full, child, False, node))
    return node


def store_file(data, file_key, lz, huffman, kb, size):
    """Stored run and the (LZ size, Huffman size) fields of one file whose
    entry gives `size` (the key runs from there)."""
    if not data:
        return b"", NONE64, NONE64
    stream = lz_encode(data) if lz else data
    lz_size = len(stream) if lz else NONE64
    huffman_size = NONE64
    if huffman:
        part = kb * 1024
        if kb == HUFFMAN_WHOLE or len(stream) <= 2 * part:
            code = huffman_encode(stream)
            stored = code
        else:
            code = huffman_encode(stream[:part] + stream[len(stream) - part:])
            stored = code + stream[part:len(stream) - part]
        huffman_size = len(code)
    else:
        stored = stream
    if file_key is not None:
        stored = xor_key(stored, file_key, size)
    return stored, lz_size, huffman_size


LAYOUTS = ("root-entry-ones", "no-root-entry", "empty-folder-ones", "share-identical")


def relative_path(node):
    parts = []
    while node.parent is not None:
        parts.append(node.name)
        node = node.parent
    return "/".join(reversed(parts))


def pack(source, key_text, lz, huffman, kb, unkeyed, table_uncoded, codepage, layouts=(), claims=None):
    claims = claims or {}
    codec = CODECS[codepage]
    root = scan(source)
    names = bytearray()
    name_offsets = {}

    def name_offset(node):
        if id(node) not in name_offsets:
            name_offsets[id(node)] = len(names)
            names.extend(name_record(node.name, codec))
        return name_offsets[id(node)]

    # Entries of one directory are consecutive; the root's own entry comes first.
    entries = [] if "no-root-entry" in layouts else [root]
    directories = [root]
    first_entry = {}
    directory_offset = {id(root): 0}
    for directory in directories:
        first_entry[id(directory)] = len(entries) * 72
        for child in directory.children:
            entries.append(child)
            if child.is_dir:
                directory_offset[id(child)] = len(directories) * 32
                directories.append(child)
    entry_offset = {id(e): i * 72 for i, e in enumerate(entries)}
    if "no-root-entry" in layouts:
        entry_offset[id(root)] = 0
    if "root-entry-ones" in layouts:
        entry_offset[id(root)] = NONE64
    if "empty-folder-ones" in layouts:
        for directory in directories:
            if not directory.children:
                first_entry[id(directory)] = NONE64

    def key_text_of(node):
        text = key_text + search_name(node.name, codec)
        up = node.parent
        while up is not None and up.parent is not None:
            text += search_name(up.name, codec)
            up = up.parent
        return text

    data_area = bytearray()
    file_fields = {}
    runs = {}
    for node in entries:
        if node.is_dir:
            continue
        with open(node.path, "rb") as f:
            data = f.read()
        key = None if unkeyed else derive_key(key_text_of(node))
        size = claims.get(relative_path(node), len(data))
        stored, lz_size, huffman_size = store_file(data, key, lz, huffman, kb, size)
        offset = len(data_area)
        if "share-identical" in layouts and stored:
            offset = runs.setdefault(stored, offset)
        if offset == len(data_area):
            data_area += stored
        file_fields[id(node)] = (offset, size, lz_size, huffman_size)

    entry_table = bytearray()
    for node in entries:
        if node.is_dir:
            fields = (directory_offset[id(node)], 0, NONE64, NONE64)
            attributes = DIRECTORY
        else:
            fields = file_fields[id(node)]
            attributes = ARCHIVE_ATTRIBUTE
        entry_table += struct.pack("<9Q", name_offset(node), attributes, *node.times, *fields)
    directory_table = bytearray()
    for directory in directories:
        parent = NONE64 if directory.parent is None else directory_offset[id(directory.parent)]
        directory_table += struct.pack("<4Q", entry_offset[id(directory)], parent,
                                       len(directory.children), first_entry[id(directory)])

    block = bytes(names) + bytes(entry_table) + bytes(directory_table)
    stored_table = block if table_uncoded else huffman_encode(lz_encode(block))
    if not unkeyed:
        stored_table = xor_key(stored_table, derive_key(key_text), 0)
    flags = (FLAG_UNKEYED if unkeyed else 0) | (FLAG_TABLE_UNCODED if table_uncoded else 0)
    data_start = 64
    header = struct.pack("<HHIQQQQiIB15x", 0x5844, 8, len(block), data_start,
                         data_start + len(data_area), len(names), len(names) + len(entry_table),
                         codepage, flags, kb)
    return header + bytes(data_area) + stored_table


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("pack", help="build an archive from a folder")
    p.add_argument("source")
    p.add_argument("output")
    keys = p.add_mutually_exclusive_group()
    keys.add_argument("--key", help="key text (up to 63 bytes; may be empty)")
    keys.add_argument("--no-key", action="store_true", help="use the default key text")
    p.add_argument("--lz", action="store_true")
    p.add_argument("--huffman", action="store_true")
    p.add_argument("--huffman-kb", type=int, default=HUFFMAN_WHOLE, help="head and tail KB, 255 = whole files")
    p.add_argument("--unkeyed", action="store_true", help="key nothing")
    p.add_argument("--table-uncoded", action="store_true", help="store the table block uncoded")
    p.add_argument("--codepage", type=int, default=932, choices=sorted(CODECS))
    p.add_argument("--layout", action="append", default=[], choices=LAYOUTS)
    p.add_argument("--claim-size", action="append", default=[], metavar="NAME=SIZE")
    b = commands.add_parser("blob", help="Base64 text of built-in data")
    b.add_argument("input")
    b.add_argument("output")
    b.add_argument("--no-lz", action="store_true", help="Base64 of the bytes themselves")
    b.add_argument("--cxx", metavar="NAME", help="write a C++ constant NAME instead of plain text")
    b.add_argument("--writable", action="store_true", help="with --cxx: an array the program may decode in place")
    for name in ("lz", "huffman"):
        r = commands.add_parser(name, help=f"raw {name} stream of one file")
        r.add_argument("input")
        r.add_argument("output")
    args = parser.parse_args(argv)

    if args.command == "pack":
        if not 0 <= args.huffman_kb <= 255:
            parser.error("--huffman-kb takes 0 to 255")
        key_text = DEFAULT_KEY if args.key is None else os.fsencode(args.key)[:63]
        claims = {}
        for claim in args.claim_size:
            name, _, size = claim.rpartition("=")
            claims[name] = int(size, 0)
        image = pack(args.source, key_text, args.lz, args.huffman, args.huffman_kb,
                     args.unkeyed, args.table_uncoded, args.codepage, args.layout, claims)
        with open(args.output, "wb") as f:
            f.write(image)
        return 0
    with open(args.input, "rb") as f:
        data = f.read()
    if args.command == "blob":
        text = blob_text(data, not args.no_lz)
        if args.cxx:
            lines = [text[i:i + 100] for i in range(0, len(text), 100)] or [""]
            # A const array needs extern for outside linkage; a writable one has it.
            kind = "char" if args.writable else "extern const char"
            text = f"{kind} {args.cxx}[] =\n" + "\n".join(f'    "{l}"' for l in lines) + ";\n"
        with open(args.output, "w", newline="\n") as f:
            f.write(text)
        return 0
    encoded = lz_encode(data) if args.command == "lz" else huffman_encode(data)
    with open(args.output, "wb") as f:
        f.write(encoded)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
