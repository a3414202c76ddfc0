#!/usr/bin/env python3
"""Writes the image loaders' test files into OUT.

PNG files of every colour type and bit depth, plain and interlaced, with
every filter type, keys and split data streams are written here byte by byte;
BMP files of every layout the loader reads likewise, and DDS files of blocks
and packed layouts. ImageMagick writes TGA,
JPEG and TIFF files and more PNG files from the same pictures. Each picture
also goes to NAME.rgba: width, height (u32 little-endian) and RGBA bytes, the
pixels a decoder must give (colour keys applied, alpha 255 where none)."""
import os
import random
import struct
import subprocess
import sys
import zlib

out = sys.argv[1]
quovpack = sys.argv[2] if len(sys.argv) > 2 else None
rng = random.Random(13)


def put(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


def put_rgba(name, w, h, pixels):
    put(name + '.rgba', struct.pack('<II', w, h) + bytes(c for p in pixels for c in p))


def picture(w, h, seed):
    """Gradients with noise, so every filter has work and runs appear."""
    r = random.Random(seed)
    return [[((x * 255) // max(w - 1, 1) ^ r.randrange(0, 32) if (x + y) % 7 else (x * 37 + y * 11) & 255,
              (y * 255) // max(h - 1, 1),
              (x * y) & 255,
              255 if x % 5 else (y * 40) & 255) for x in range(w)] for y in range(h)]


# ---- PNG ----------------------------------------------------------------
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)


def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    bits, out_bytes, acc, n = depth, bytearray(), 0, 0
    for s in samples:
        acc = (acc << bits) | s
        n += bits
        if n == 8:
            out_bytes.append(acc)
            acc = n = 0
    if n:
        out_bytes.append(acc << (8 - n))
    return bytes(out_bytes)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filter_rows(rows, bpp, choose):
    prev = bytes(len(rows[0])) if rows else b''
    result = bytearray()
    for i, row in enumerate(rows):
        t = choose(i)
        f = bytearray()
        for j, v in enumerate(row):
            a = row[j - bpp] if j >= bpp else 0
            b = prev[j]
            c = prev[j - bpp] if j >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][t]
            f.append((v - pred) & 255)
        result.append(t)
        result += f
        prev = row
    return bytes(result)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def write_png(name, w, h, ctype, depth, samples, palette=None, trns=None, interlace=False, idat_split=0,
              extra_after_end=False):
    """samples[y][x] is a tuple of CHANNELS[ctype] raw sample values."""
    bpp = max(1, CHANNELS[ctype] * depth // 8)
    choose = lambda i: (i * 3 + len(name)) % 5

    def rows_of(xs, ys):
        return [pack_row([v for x in xs for v in samples[y][x]], depth) for y in ys]

    if interlace:
        raw = b''
        for x0, y0, dx, dy in ADAM7:
            xs, ys = list(range(x0, w, dx)), list(range(y0, h, dy))
            if xs and ys:
                raw += filter_rows(rows_of(xs, ys), bpp, choose)
    else:
        raw = filter_rows(rows_of(range(w), range(h)), bpp, choose)
    data = zlib.compress(raw, 6)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, int(interlace)))
    png += chunk(b'tEXt', b'Comment\x00made for the loader tests')
    if palette:
        png += chunk(b'PLTE', bytes(c for p in palette for c in p))
    if trns is not None:
        png += chunk(b'tRNS', trns)
    step = idat_split or len(data)
    for i in range(0, len(data), step):
        png += chunk(b'IDAT', data[i:i + step])
    png += chunk(b'IEND', b'')
    if extra_after_end:
        png += chunk(b'IDAT', b'\x00' * 40)
    put(name, png)


def png_corpus():
    w, h = 37, 23
    pic = picture(w, h, 1)
    for ctype, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            top = (1 << depth) - 1
            scale = lambda v: v * top // 255 if depth <= 8 else v * 257
            keys = [None]
            if ctype in (0, 2):
                keys.append('key')
            if ctype == 3:
                keys += ['short', 'full']
            for key in keys:
                for interlace in (False, True):
                    name = 'png_c%d_d%d%s%s.png' % (ctype, depth, '_' + key if key else '', '_i' if interlace else '')
                    palette = trns = None
                    if ctype == 3:
                        count = min(1 << depth, 200)
                        palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(count)]
                        samples = [[((p[0] + p[1] * 3 + y) % count,) for p in row] for y, row in enumerate(pic)]
                        if key == 'short':
                            trns = bytes([0, 128])
                        elif key == 'full':
                            trns = bytes(rng.randrange(256) for _ in range(count))
                        expect = [[palette[s[0]] + ((trns[s[0]] if s[0] < len(trns) else 255) if trns else 255,)
                                   for s in row] for row in samples]
                    else:
                        gray = lambda p: (p[0] * 2 + p[1] * 5 + p[2]) // 8
                        if ctype == 0:
                            samples = [[(scale(gray(p)),) for p in row] for row in pic]
                        elif ctype == 2:
                            samples = [[tuple(scale(c) for c in p[:3]) for p in row] for row in pic]
                        elif ctype == 4:
                            samples = [[(scale(gray(p)), scale(p[3])) for p in row] for row in pic]
                        else:
                            samples = [[tuple(scale(c) for c in p) for p in row] for row in pic]
                        keyed = samples[3][5]
                        if key:
                            trns = b''.join(struct.pack('>H', v) for v in keyed)
                        high = (lambda v: v >> 8) if depth == 16 else (lambda v: v * 255 // top)
                        expect = []
                        for row in samples:
                            line = []
                            for s in row:
                                c = [high(v) for v in s]
                                if ctype in (0, 4):
                                    c = [c[0], c[0], c[0]] + c[1:]
                                if len(c) == 3:
                                    c.append(0 if key and s == keyed else 255)
                                line.append(tuple(c))
                            expect.append(line)
                    write_png(name, w, h, ctype, depth, samples, palette, trns, interlace,
                              idat_split=97 if depth == 8 and not interlace else 0,
                              extra_after_end=ctype == 6)
                    put_rgba(name, w, h, [p for row in expect for p in row])
    # A one-pixel image and a row of one pixel per filter.
    write_png('png_tiny.png', 1, 1, 6, 8, [[(1, 2, 3, 4)]])
    put_rgba('png_tiny.png', 1, 1, [(1, 2, 3, 4)])
    # 16-bit keys match on the high byte only.
    s = [[(0x1234, 0x5678, 0x9ABC), (0x12FF, 0x5600, 0x9A00), (0x1334, 0x5678, 0x9ABC)]]
    write_png('png_key16.png', 3, 1, 2, 16, s, trns=struct.pack('>HHH', 0x1234, 0x5678, 0x9ABC))
    put_rgba('png_key16.png', 3, 1, [(0x12, 0x56, 0x9A, 0), (0x12, 0x56, 0x9A, 0), (0x13, 0x56, 0x9A, 255)])


def magick_png_corpus():
    """Pictures as ImageMagick writes them (its filters and zlib levels)."""
    for name, args in (('im_rgb.png', ['-size', '160x120', 'gradient:red-blue', '-swirl', '90', 'PNG24:']),
                       ('im_rgba.png', ['-size', '160x120', 'gradient:red-blue', '-alpha', 'set', '-channel', 'A',
                                        '-evaluate', 'set', '50%', '+channel', 'PNG32:']),
                       ('im_gray.png', ['-size', '160x120', 'gradient:', '-colorspace', 'Gray', '-define',
                                        'png:color-type=0', 'PNG:']),
                       ('im_pal.png', ['-size', '160x120', 'plasma:', '-seed', '3', '-colors', '50', 'PNG8:']),
                       ('im_rgb_i.png', ['-size', '160x120', 'gradient:yellow-green', '-interlace', 'PNG', 'PNG24:']),
                       # Larger pictures for the decoders' benchmark.
                       ('bench_photo.png', ['-seed', '7', '-size', '640x480', 'plasma:', '-blur', '0x1', 'PNG24:']),
                       ('bench_rgba.png', ['-seed', '8', '-size', '640x480', 'plasma:', '-alpha', 'set', '-channel',
                                           'A', '-fx', 'j/h', '+channel', 'PNG32:']),
                       ('bench_pal.png', ['-seed', '9', '-size', '640x480', 'plasma:', '-colors', '200', 'PNG8:']),
                       ('bench_gray.png', ['-seed', '10', '-size', '640x480', 'plasma:', '-colorspace', 'Gray',
                                           '-define', 'png:color-type=0', 'PNG:']),
                       ('bench_photo.jpg', ['-seed', '7', '-size', '640x480', 'plasma:', '-quality', '90', 'JPEG:'])):
        target = os.path.join(out, name)
        subprocess.run(['convert'] + args[:-1] + [args[-1] + target], check=True)
        if name == 'im_rgb.png':
            # The picture as the host decodes it, for the screenshots.
            raw = subprocess.run(['convert', target, '-depth', '8', 'RGBA:-'], check=True, capture_output=True).stdout
            put(name + '.rgba', struct.pack('<II', 160, 120) + raw)


# ---- BMP ----------------------------------------------------------------
def write_bmp(name, w, h, bits, rows, palette=b'', masks=b'', compression=0, top_down=False, header=40, data=None):
    """rows: the stored rows (already in file order), unpadded."""
    stride = ((w * bits + 7) // 8 + 3) & ~3
    if data is None:
        data = b''.join(r + bytes(stride - len(r)) for r in rows)
    extra = header - 40
    info = struct.pack('<IiiHHIIiiII', header, w, -h if top_down else h, 1, bits, compression, len(data), 2835, 2835,
                       0, 0)
    body = info + masks + bytes(max(0, extra - len(masks))) + palette
    offset = 14 + len(body)
    put(name, b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + body + data)


def bmp_corpus():
    w, h = 13, 6
    pic = picture(w, h, 2)
    order = lambda rows, top_down: rows if top_down else rows[::-1]
    # Direct colour.
    for top_down in (False, True):
        suffix = '_td' if top_down else ''
        rgb = [bytes(c for p in row for c in (p[2], p[1], p[0])) for row in pic]
        write_bmp('bmp24%s.bmp' % suffix, w, h, 24, order(rgb, top_down), top_down=top_down)
        put_rgba('bmp24%s.bmp' % suffix, w, h, [p[:3] + (255,) for row in pic for p in row])
        argb = [bytes(c for p in row for c in (p[2], p[1], p[0], p[3])) for row in pic]
        write_bmp('bmp32%s.bmp' % suffix, w, h, 32, order(argb, top_down), top_down=top_down)
        put_rgba('bmp32%s.bmp' % suffix, w, h, [p for row in pic for p in row])
    xrgb = [bytes(c for p in row for c in (p[2], p[1], p[0], 0)) for row in pic]
    write_bmp('bmp32_fields.bmp', w, h, 32, order(xrgb, False), masks=struct.pack('<III', 0xFF0000, 0xFF00, 0xFF),
              compression=3)
    put_rgba('bmp32_fields.bmp', w, h, [p[:3] + (255,) for row in pic for p in row])
    rgbx = [bytes(c for p in row for c in (0, p[2], p[1], p[0])) for row in pic]
    write_bmp('bmp32_rtop.bmp', w, h, 32, order(rgbx, False), masks=struct.pack('<III', 0xFF000000, 0xFF0000, 0xFF00),
              compression=3)
    put_rgba('bmp32_rtop.bmp', w, h, [p[:3] + (255,) for row in pic for p in row])
    for name, masks, shifts in (('bmp16_555.bmp', (0x7C00, 0x3E0, 0x1F), (10, 5, 0, 5, 5, 5)),
                                ('bmp16_565.bmp', (0xF800, 0x7E0, 0x1F), (11, 5, 0, 5, 6, 5)),
                                ('bmp16_444.bmp', (0xF00, 0xF0, 0xF), (8, 4, 0, 4, 4, 4))):
        rs, gs, bs, rw, gw, bw = shifts
        words = [[((p[0] >> (8 - rw)) << rs) | ((p[1] >> (8 - gw)) << gs) | ((p[2] >> (8 - bw)) << bs) for p in row]
                 for row in pic]
        rows = [b''.join(struct.pack('<H', v) for v in row) for row in words]
        write_bmp(name, w, h, 16, order(rows, False), masks=struct.pack('<III', *masks), compression=3)
        top = lambda v, width: (v << (8 - width)) | (v >> (2 * width - 8)) if width < 8 else v
        if name == 'bmp16_444.bmp':
            # GDI widens each channel to 8 bits its own way; only the layout is checked.
            continue
        expect = [((p[0] >> (8 - rw)) << (8 - rw), (p[1] >> (8 - gw)) << (8 - gw), (p[2] >> (8 - bw)) << (8 - bw), 255)
                  for row in pic for p in row]
        put_rgba(name, w, h, expect)
    # Palettes: plain 1, 4, 8 bits, with the 124-byte header too.
    for bits in (1, 4, 8):
        count = 1 << bits
        pal = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(count)]
        idx = [[(p[0] + p[1] + x) % count for x, p in enumerate(row)] for row in pic]
        rows = [pack_row(r, bits) for r in idx]
        palette = b''.join(bytes((b, g, r, 0)) for r, g, b in pal)
        for header in (40, 124):
            name = 'bmp%d%s.bmp' % (bits, '_v5' if header == 124 else '')
            write_bmp(name, w, h, bits, order(rows, False), palette=palette, header=header)
            put_rgba(name, w, h, [pal[i] + (255,) for r in idx for i in r])
    # RLE8 and RLE4 with runs, absolute runs and a delta.
    pal = [(i, 255 - i, (i * 7) & 255) for i in range(256)]
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in pal)
    w, h = 10, 4
    grid = [[0] * w for _ in range(h)]
    rle = bytearray()
    # Row 0 (bottom): a run of 4 of value 9, an absolute run of 3 values 1 2 3, a run of 3 of value 5.
    rle += bytes([4, 9, 0, 3, 1, 2, 3, 0, 3, 5, 0, 0])
    grid[h - 1][0:4] = [9] * 4
    grid[h - 1][4:7] = [1, 2, 3]
    grid[h - 1][7:10] = [5] * 3
    # Row 1: two pixels of 7, then delta 3 right and 1 row on, then a run of 2 of value 8.
    rle += bytes([2, 7, 0, 2, 3, 1, 2, 8, 0, 0])
    grid[h - 2][0:2] = [7, 7]
    grid[h - 3][5:7] = [8, 8]
    rle += bytes([10, 4, 0, 1])
    grid[h - 4] = [4] * 10
    write_bmp('bmp_rle8.bmp', w, h, 8, None, palette=palette, compression=1, data=bytes(rle))
    put_rgba('bmp_rle8.bmp', w, h, [pal[i] + (255,) for r in grid for i in r])
    grid = [[0] * w for _ in range(h)]
    rle = bytearray([5, 0x12, 0, 3, 0x34, 0x50, 0, 0])  # 1 2 1 2 1, then 3 4 5 padded to even
    grid[h - 1][0:8] = [1, 2, 1, 2, 1, 3, 4, 5]
    rle += bytes([0, 1])
    write_bmp('bmp_rle4.bmp', w, h, 4, None, palette=palette[:64], compression=2, data=bytes(rle))
    put_rgba('bmp_rle4.bmp', w, h, [pal[i] + (255,) for r in grid for i in r])


# ---- ImageMagick's TGA, JPEG, TIFF ---------------------------------------
def magick_corpus():
    src = os.path.join(out, 'source.png')
    subprocess.run(['convert', '-size', '45x31', 'gradient:orange-navy', '-swirl', '120', 'PNG24:' + src], check=True)
    src_alpha = os.path.join(out, 'source_alpha.png')
    subprocess.run(['convert', src, '-alpha', 'set', '-channel', 'A', '-fx', 'i/w', '+channel', 'PNG32:' + src_alpha],
                   check=True)
    jobs = [('tiff_rgb.tiff', src, ['-define', 'tiff:rows-per-strip=7']),
            ('tiff_rgba.tiff', src_alpha, ['-compress', 'LZW']),
            ('jpeg_rgb.jpg', src, ['-quality', '90']),
            ('jpeg_gray.jpg', src, ['-colorspace', 'Gray', '-quality', '90']),
            ('im_bmp24.bmp', src, ['BMP3']),
            ('im_pal.gif', src, ['-colors', '64'])]
    for name, source, args in jobs:
        prefix = ''
        if args and args[-1] == 'BMP3':
            args, prefix = args[:-1], 'BMP3:'
        target = os.path.join(out, name)
        subprocess.run(['convert', source] + args + [prefix + target], check=True)
        # What the file holds, as ImageMagick reads it back.
        raw = subprocess.run(['convert', target, '-depth', '8', 'RGBA:-'], check=True, capture_output=True).stdout
        size = subprocess.run(['identify', '-format', '%w %h', target], check=True, capture_output=True).stdout.split()
        w, hh = int(size[0]), int(size[1])
        if name == 'tiff_rgba.tiff':
            # libtiff's RGBA reading premultiplies unassociated alpha, rounding.
            raw = bytes(v if i % 4 == 3 else (v * raw[i - i % 4 + 3] + 127) // 255 for i, v in enumerate(raw))
        else:
            raw = bytes(v if i % 4 != 3 else 255 for i, v in enumerate(raw))
        put(name + '.rgba', struct.pack('<II', w, hh) + raw)


# ---- TGA ----------------------------------------------------------------
def tga_rle(units, unit):
    """Run-length packets over stored units, runs and raw stretches mixed."""
    out, i = bytearray(), 0
    while i < len(units):
        run = 1
        while i + run < len(units) and run < 128 and units[i + run] == units[i]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + units[i]
            i += run
            continue
        n = 1
        while i + n < len(units) and n < 128 and units[i + n] != units[i + n - 1]:
            n += 1
        out += bytes([n - 1]) + b''.join(units[i:i + n])
        i += n
    return bytes(out)


def tga_corpus():
    w, h = 21, 9
    pic = picture(w, h, 4)
    for k in range(0, w, 3):
        pic[2][k] = pic[2][0]  # runs
    for depth in (16, 24, 32):
        def unit(p):
            if depth == 16:
                return struct.pack('<H', (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3)
            return bytes((p[2], p[1], p[0]) + ((p[3],) if depth == 32 else ()))
        expect = [((p[0] >> 3) << 3, (p[1] >> 3) << 3, (p[2] >> 3) << 3, 255) if depth == 16 else
                  p[:3] + ((p[3] if depth == 32 else 255),) for row in pic for p in row]
        for rle in (False, True):
            for order, flags in (('bl', 0x00), ('tl', 0x20), ('br', 0x10), ('tr', 0x30)):
                rows = pic if flags & 0x20 else pic[::-1]
                rows = [r[::-1] if flags & 0x10 else r for r in rows]
                units = [unit(p) for r in rows for p in r]
                data = tga_rle(units, depth // 8) if rle else b''.join(units)
                ident = b'zz'
                # True-colour files may still announce a colour map; it is skipped.
                cmap = struct.pack('<HHB', 0, 2, 24) if order == 'br' else struct.pack('<HHB', 0, 0, 0)
                header = bytes([len(ident), 1 if order == 'br' else 0, 10 if rle else 2]) + cmap + struct.pack(
                    '<HHHHBB', 0, 0, w, h, depth, flags | (8 if depth == 32 else 0))
                body = header + ident + (bytes(6) if order == 'br' else b'') + data
                footer = struct.pack('<II', 0, 0) + b'TRUEVISION-XFILE.\x00' if order == 'tl' else b''
                name = 'tga%d%s_%s.tga' % (depth, '_rle' if rle else '', order)
                put(name, body + footer)
                put_rgba(name, w, h, expect)
    # Colour-mapped, 24-bit entries from index 4 on.
    pal = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(40)]
    idx = [[4 + (p[0] + x) % 36 for x, p in enumerate(row)] for row in pic]
    for rle in (False, True):
        units = [bytes([i]) for r in idx[::-1] for i in r]
        data = tga_rle(units, 1) if rle else b''.join(units)
        cmap = b''.join(bytes((b, g, r)) for r, g, b in pal[4:40])
        header = bytes([0, 1, 9 if rle else 1]) + struct.pack('<HHB', 4, 36, 24) + struct.pack('<HHHHBB', 0, 0, w, h, 8, 0)
        name = 'tga_map%s.tga' % ('_rle' if rle else '')
        put(name, header + cmap + data)
        put_rgba(name, w, h, [pal[i] + (255,) for r in idx for i in r])


# ---- DDS ----------------------------------------------------------------
def dds_header(w, h, pf_flags, fourcc=0, bits=0, masks=(0, 0, 0, 0), mips=0, caps2=0, pitch=0):
    flags = 0x1007 | (0x8 if pitch else 0) | (0x20000 if mips else 0)
    caps = 0x1000 | (0x400008 if mips else 0)
    return (b'DDS ' + struct.pack('<7I', 124, flags, h, w, pitch, 0, mips) + bytes(44) +
            struct.pack('<8I', 32, pf_flags, fourcc, bits, *masks) + struct.pack('<5I', caps, caps2, 0, 0, 0))


def dxt_texels(kind, block):
    """The 16 texels (R, G, B, A) of one block, as the decoder must give them."""
    def c565(c):
        return [(c >> 11) * 255 // 31, ((c >> 5) & 63) * 255 // 63, (c & 31) * 255 // 31]
    colour = block if kind == 1 else block[8:]
    c0, c1, idx = struct.unpack('<HHI', colour[:8])
    e0, e1 = c565(c0), c565(c1)
    if c0 > c1 or kind != 1:
        table = [e0 + [255], e1 + [255], [(2 * a + b) // 3 for a, b in zip(e0, e1)] + [255],
                 [(a + 2 * b) // 3 for a, b in zip(e0, e1)] + [255]]
    else:
        table = [e0 + [255], e1 + [255], [(a + b) // 2 for a, b in zip(e0, e1)] + [255], [0, 0, 0, 0]]
    texels = [list(table[(idx >> (2 * i)) & 3]) for i in range(16)]
    if kind in (2, 3):
        for i in range(16):
            texels[i][3] = ((block[i // 2] >> (4 * (i & 1))) & 15) * 255 // 15
    elif kind in (4, 5):
        a0, a1 = block[0], block[1]
        if a0 > a1:
            al = [a0, a1] + [((7 - k) * a0 + k * a1) // 7 for k in range(1, 7)]
        else:
            al = [a0, a1] + [((5 - k) * a0 + k * a1) // 5 for k in range(1, 5)] + [0, 255]
        bits = int.from_bytes(block[2:5], 'little') | int.from_bytes(block[5:8], 'little') << 24
        for i in range(16):
            texels[i][3] = al[(bits >> (3 * i)) & 7]
    if kind in (2, 4):
        for t in texels:
            if t[3] == 0:
                if kind == 2:
                    t[0] = t[1] = t[2] = 0
            else:
                t[0], t[1], t[2] = (min(255, c * 255 // t[3]) for c in t[:3])
    return texels


def dxt_pixels(kind, w, h, data):
    size = 8 if kind == 1 else 16
    bw = (w + 3) // 4
    pixels = []
    for y in range(h):
        for x in range(w):
            b = (y // 4) * bw + x // 4
            pixels.append(tuple(dxt_texels(kind, data[b * size:(b + 1) * size])[(y % 4) * 4 + x % 4]))
    return pixels


def dds_corpus():
    # Blocks of random bytes reach both colour modes and every alpha table.
    w, h = 13, 10
    for kind in range(1, 6):
        size = 8 if kind == 1 else 16
        blocks = bytearray(rng.randrange(256) for _ in range(((w + 3) // 4) * ((h + 3) // 4) * size))
        # Two equal colours in the first block: the three-colour mode with c0 = c1.
        colour = 0 if kind == 1 else 8
        blocks[colour:colour + 4] = b'\xff\xff\xff\xff'
        name = 'dds_dxt%d.dds' % kind
        put(name, dds_header(w, h, 4, struct.unpack('<I', b'DXT%d' % kind)[0]) + bytes(blocks))
        put_rgba(name, w, h, dxt_pixels(kind, w, h, blocks))
    # Packed layouts, by masks and by Direct3D format number.
    pic = picture(w, h, 5)
    flat = [p for row in pic for p in row]
    layouts = [
        ('dds_argb8.dds', 0x41, 0, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         lambda p: struct.pack('<I', p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2]), lambda p: p),
        ('dds_xbgr8.dds', 0x40, 0, 32, (0xFF, 0xFF00, 0xFF0000, 0),
         lambda p: struct.pack('<I', p[2] << 16 | p[1] << 8 | p[0]), lambda p: p[:3] + (255,)),
        ('dds_rgb24.dds', 0x40, 0, 24, (0xFF0000, 0xFF00, 0xFF, 0),
         lambda p: bytes((p[2], p[1], p[0])), lambda p: p[:3] + (255,)),
        ('dds_d3d23.dds', 4, 23, 0, (0, 0, 0, 0),
         lambda p: struct.pack('<H', (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3),
         lambda p: ((p[0] >> 3) << 3, (p[1] >> 2) << 2, (p[2] >> 3) << 3, 255)),
        ('dds_d3d21.dds', 4, 21, 0, (0, 0, 0, 0),
         lambda p: struct.pack('<I', p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2]), lambda p: p),
        ('dds_d3d26.dds', 4, 26, 0, (0, 0, 0, 0),
         lambda p: struct.pack('<H', (p[3] >> 4) << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4),
         lambda p: tuple((c >> 4) << 4 for c in p)),
    ]
    for name, pf_flags, fourcc, bits, masks, encode, expect in layouts:
        put(name, dds_header(w, h, pf_flags, fourcc, bits, masks) + b''.join(encode(p) for p in flat))
        put_rgba(name, w, h, [expect(p) for p in flat])
    # ImageMagick's own files, and what it reads back from them.
    src = os.path.join(out, 'dds_source.png')
    subprocess.run(['convert', '-size', '32x16', 'gradient:orange-navy', '-swirl', '90', '-alpha', 'set', '-channel',
                    'A', '-fx', 'i/w', '+channel', 'PNG32:' + src], check=True)
    for name, args in (('im_dxt1.dds', ['-define', 'dds:compression=dxt1', '-define', 'dds:mipmaps=0']),
                       ('im_dxt5_mips.dds', ['-define', 'dds:compression=dxt5', '-define', 'dds:mipmaps=3']),
                       ('im_plain.dds', ['-define', 'dds:compression=none', '-define', 'dds:mipmaps=0'])):
        target = os.path.join(out, name)
        subprocess.run(['convert', src] + args + [target], check=True)
        raw = subprocess.run(['convert', target, '-depth', '8', 'RGBA:-'], check=True, capture_output=True).stdout
        put(name + '.rgba', struct.pack('<II', 32, 16) + raw)


# ---- Files that once broke a loader (kept as fuzz seeds too) ----------
def finding_corpus():
    # A 256-byte DXT5 cube map whose block chain x 6 faces wraps 64 bits to 128.
    w, h = 1596634768, 1925585868
    put('finding_dxt5_cube_wrap.dds',
        dds_header(w, h, 4, struct.unpack('<I', b'DXT5')[0], caps2=0xFE00) + bytes(range(128)))
    # The same figures in a DXT5 dump of 6 images: total x image count wraps to 128.
    put('finding_dxt5_cube_wrap.dbim',
        struct.pack('<4s5iIQ5B', b'DBIM', w, h, 0, 0, 6, 41, 128, 5, 0, 0, 0, 0) + bytes(range(128)))


os.makedirs(out, exist_ok=True)
finding_corpus()
png_corpus()
magick_png_corpus()
bmp_corpus()
tga_corpus()
magick_corpus()
dds_corpus()
if quovpack:
    # One picture inside a ".quov" archive, packed with the default key.
    tree = os.path.join(out, 'quovsrc')
    os.makedirs(tree, exist_ok=True)
    with open(os.path.join(out, 'im_rgb.png'), 'rb') as f:
        put('quovsrc/pic.png', f.read())
    subprocess.run([sys.executable, quovpack, 'pack', tree, os.path.join(out, 'Pictures.quov')], check=True)
put('not_an_image.txt', b'This is plain text, no picture at all.\n' * 4)
open(os.path.join(out, 'stamp'), 'w').close()
