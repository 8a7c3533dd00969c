#!/usr/bin/env python3
# Small TrueType faces made byte by byte: tiny.ttf, a valid face with a few simple glyphs (among them a
# zero-sized one and two too big to draw), variants of it with odd metrics, tall.ttf with a block of
# glyphs far taller than a line, huge.ttf with one glyph taller than a small glyph atlas, and known-bad
# files that every TrueType loader must refuse. Depends on Python 3 only. Run from anywhere; rewrites
# the .ttf files next to this script (good ones in this folder, bad ones in bad/).
import os
import struct

UNITS_PER_EM = 1000
ON_CURVE = 1

# (code point or None, advance, contours); a contour is a list of on-curve points.
GLYPHS = [
    (None, 500, [[(100, 0), (100, 700), (400, 700), (400, 0)]]),  # .notdef
    (0x20, 300, []),  # space: no outline
    (0x41, 600, [[(50, 0), (300, 700), (550, 0)]]),  # A: a triangle
    (0x67, 500, [[(100, -200), (100, 500), (400, 500), (400, -200)]]),  # g: reaches below the baseline
    (0x3A9, 700, [[(100, 0), (100, 600), (600, 600), (600, 0)]]),  # Greek Omega: a square
    (0x416, 800, [[(50, 0), (50, 650), (750, 650), (750, 0)],  # Cyrillic Zhe: a frame
                  [(200, 150), (600, 150), (600, 500), (200, 500)]]),
    (0x101, 500, [[(300, 300), (300, 300), (300, 300)]]),  # zero-sized: three points in one place
    (0x102, 600, [[(-16000, -16000), (-16000, 16000), (16000, 16000), (16000, -16000)]]),  # huge
    (0x103, 600, [[(20000, 0), (20000, 100), (20100, 100), (20100, 0)]]),  # ink far past its advance
    (0x1F600, 900, [[(450, -100), (50, 300), (450, 700), (850, 300)]]),  # beyond the BMP: a diamond
]


def bbox(points):
    if not points:
        return 0, 0, 0, 0
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def glyph_data(contours):
    if not contours:
        return b""
    points = [p for c in contours for p in c]
    out = struct.pack(">hhhhh", len(contours), *bbox(points))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([ON_CURVE] * len(points))
    x = y = 0
    xs = ys = b""
    for px, py in points:
        xs += struct.pack(">h", px - x)
        ys += struct.pack(">h", py - y)
        x, y = px, py
    out += xs + ys
    return out + b"\0" * (-len(out) % 4)


def cmap_table(mapping):
    bmp = sorted((c, g) for c, g in mapping.items() if c <= 0xFFFF)
    segments = [(c, c, (g - c) % 65536) for c, g in bmp] + [(0xFFFF, 0xFFFF, 1)]
    count = len(segments)
    search = 2 ** (count.bit_length() - 1)
    fmt4 = struct.pack(">HHHHHHH", 4, 0, 0, 2 * count, 2 * search, search.bit_length() - 1,
                       2 * count - 2 * search)
    fmt4 += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    fmt4 += b"".join(struct.pack(">H", s[0]) for s in segments)
    fmt4 += b"".join(struct.pack(">H", s[2]) for s in segments)
    fmt4 += b"\0\0" * count
    fmt4 = fmt4[:2] + struct.pack(">H", len(fmt4)) + fmt4[4:]
    groups = sorted(mapping.items())
    fmt12 = struct.pack(">HHIII", 12, 0, 16 + 12 * len(groups), 0, len(groups))
    fmt12 += b"".join(struct.pack(">III", c, c, g) for c, g in groups)
    head = struct.pack(">HH", 0, 2)
    first = 4 + 2 * 8
    head += struct.pack(">HHI", 3, 1, first) + struct.pack(">HHI", 3, 10, first + len(fmt4))
    return head + fmt4 + fmt12


def font(glyphs=GLYPHS, ascender=800, descender=-200, units=UNITS_PER_EM, with_cmap=True):
    glyf = b""
    loca = []
    for _, _, contours in glyphs:
        loca.append(len(glyf))
        glyf += glyph_data(contours)
    loca.append(len(glyf))
    points = [p for g in glyphs for c in g[2] for p in c]
    x0, y0, x1, y1 = bbox(points)
    tables = {
        b"head": struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, units,
                             0, 0, x0, y0, x1, y1, 0, 8, 2, 1, 0),
        b"hhea": struct.pack(">Ihhh", 0x00010000, ascender, descender, 0)
        + struct.pack(">Hhhh", max(g[1] for g in glyphs), 0, 0, x1)
        + struct.pack(">hhh", 1, 0, 0) + b"\0" * 8 + struct.pack(">hH", 0, len(glyphs)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs),
                             max(sum(len(c) for c in g[2]) for g in glyphs),
                             max(len(g[2]) for g in glyphs), 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"hmtx": b"".join(struct.pack(">Hh", adv, bbox([p for c in cs for p in c])[0])
                          for _, adv, cs in glyphs),
        b"loca": b"".join(struct.pack(">I", o) for o in loca),
        b"glyf": glyf,
        b"name": struct.pack(">HHHHHHHHH", 0, 1, 18, 3, 1, 0x409, 1, 8, 0) + "Tiny".encode("utf-16-be"),
        b"post": struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    if with_cmap:
        tables[b"cmap"] = cmap_table({c: i for i, (c, _, _) in enumerate(glyphs) if c is not None})
    tags = sorted(tables)
    search = 2 ** (len(tags).bit_length() - 1)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 16 * search, search.bit_length() - 1,
                      16 * len(tags) - 16 * search)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        checksum = sum(struct.unpack(">%dI" % ((len(data) + 3) // 4), data + b"\0" * (-len(data) % 4)))
        out += struct.pack(">4sIII", tag, checksum & 0xFFFFFFFF, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def with_table_offset(data, tag, offset):
    """The face with one table's directory entry pointing at offset."""
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        at = 12 + 16 * i
        if data[at:at + 4] == tag:
            return data[:at + 8] + struct.pack(">I", offset) + data[at + 12:]
    raise KeyError(tag)


# Tall glyphs, two and a half lines high, at U+2500 to U+253F: each a bar with a hole at its own
# height, so that every glyph's pixels differ. Their cells need far more room than a page of glyphs of
# the widest advance and one line's height, the size a page's texture starts at.
TALL = [(None, 500, [[(100, 0), (100, 700), (400, 700), (400, 0)]])] + [
    (0x2500 + k, 500, [[(50, -700), (50, 1800), (450, 1800), (450, -700)],
                       [(150, -600 + 35 * k), (350, -600 + 35 * k), (350, -450 + 35 * k),
                        (150, -450 + 35 * k)]])
    for k in range(64)]

# huge.ttf: an A, and at U+2600 a glyph four and a half lines high (72 pixels at the engine's size):
# taller than a small glyph atlas, though not than the largest cell the engine draws.
HUGE = [GLYPHS[0], GLYPHS[2], (0x2600, 500, [[(100, -1000), (100, 3500), (400, 3500), (400, -1000)]])]

GOOD = {
    "tiny.ttf": font(),
    "huge.ttf": font(glyphs=HUGE),
    # No ascender-to-descender span: sized by its em instead.
    "no_span.ttf": font(ascender=0, descender=0),
    "tall.ttf": font(glyphs=TALL),
}

TINY = GOOD["tiny.ttf"]
BAD = {
    "empty.ttf": b"",
    "not_a_font.ttf": b"This is a text file that someone named .ttf by mistake.\n",
    "directory_only.ttf": TINY[:12 + 16 * 9],
    "cut_in_half.ttf": TINY[:len(TINY) // 2],
    "glyf_past_end.ttf": with_table_offset(TINY, b"glyf", len(TINY) + 4096),
    "head_past_end.ttf": with_table_offset(TINY, b"head", 0x7FFFFFF0),
    "no_cmap.ttf": font(with_cmap=False),
    "zero_units_per_em.ttf": font(units=0),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "bad"), exist_ok=True)
    for folder, files in ((here, GOOD), (os.path.join(here, "bad"), BAD)):
        for name in os.listdir(folder):
            if name.endswith(".ttf"):
                os.remove(os.path.join(folder, name))
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
