#!/usr/bin/env python3
# Known-bad PNG files: every one must be refused (no image, one line of reason) by the PNG reader.
# Depends on Python 3 only. Run from anywhere; rewrites the .png files next to this script.
import os
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc & 0xFFFFFFFF)


def ihdr(width, height, depth=8, colour=2, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def rows(width, height, channels=3, filter_byte=0):
    return b"".join(bytes([filter_byte]) + bytes(range(width * channels)) for _ in range(height))


def png(*chunks):
    return SIGNATURE + b"".join(chunks)


GOOD = png(ihdr(4, 3), chunk(b"IDAT", zlib.compress(rows(4, 3))), chunk(b"IEND", b""))
IDAT_AT = len(SIGNATURE) + 25

BAD = {
    "empty.png": b"",
    "signature_only.png": SIGNATURE,
    "not_png.png": b"GIF89a this is not a PNG file at all",
    "ihdr_cut.png": GOOD[:IDAT_AT - 6],
    "ihdr_bad_crc.png": png(chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 2, 0, 0, 0), crc=1)) + GOOD[IDAT_AT:],
    # Sides whose product is far beyond what an image may have; the pixels are never there.
    "huge_claim.png": png(ihdr(100000, 100000), chunk(b"IDAT", zlib.compress(rows(4, 1))), chunk(b"IEND", b"")),
    "huge_claim_rgba16.png": png(ihdr(60000, 60000, 16, 6), chunk(b"IDAT", zlib.compress(b"\0" * 64)),
                                 chunk(b"IEND", b"")),
    "width_past_limit.png": png(ihdr(0x7FFFFFFF, 1), chunk(b"IDAT", zlib.compress(b"\0")), chunk(b"IEND", b"")),
    "zero_width.png": png(ihdr(0, 3), chunk(b"IDAT", zlib.compress(b"\0" * 3)), chunk(b"IEND", b"")),
    "bad_depth.png": png(ihdr(4, 3, 4, 2), chunk(b"IDAT", zlib.compress(rows(4, 3))), chunk(b"IEND", b"")),
    "palette_missing.png": png(ihdr(4, 3, 8, 3), chunk(b"IDAT", zlib.compress(rows(4, 3, 1))), chunk(b"IEND", b"")),
    "idat_cut.png": GOOD[:IDAT_AT + 14],
    "idat_bad_crc.png": png(ihdr(4, 3), chunk(b"IDAT", zlib.compress(rows(4, 3)), crc=7), chunk(b"IEND", b"")),
    "idat_short.png": png(ihdr(4, 3), chunk(b"IDAT", zlib.compress(rows(4, 2))), chunk(b"IEND", b"")),
    "idat_not_zlib.png": png(ihdr(4, 3), chunk(b"IDAT", b"\x12\x34not a zlib stream"), chunk(b"IEND", b"")),
    "bad_filter.png": png(ihdr(4, 3), chunk(b"IDAT", zlib.compress(rows(4, 3, 3, 7))), chunk(b"IEND", b"")),
    "no_idat.png": png(ihdr(4, 3), chunk(b"IEND", b"")),
    # A side one past the million pixels a side may have, though the picture is small.
    "side_past_limit.png": png(ihdr(1000001, 1), chunk(b"IDAT", zlib.compress(b"\0" * 64)), chunk(b"IEND", b"")),
    # Every row is there, but the compressed stream stops before its checksum.
    "idat_no_checksum.png": png(ihdr(4, 3), chunk(b"IDAT", zlib.compress(rows(4, 3))[:-4]), chunk(b"IEND", b"")),
    # Indices past the palette's end: 5 of two entries at 8 bits, 3 of three entries at 2 bits.
    "palette_index_past_end.png": png(ihdr(2, 2, 8, 3), chunk(b"PLTE", bytes(range(6))),
                                      chunk(b"IDAT", zlib.compress(b"\0\0\1\0\5\1")), chunk(b"IEND", b"")),
    "palette_index_at_end.png": png(ihdr(4, 1, 2, 3), chunk(b"PLTE", bytes(range(9))),
                                    chunk(b"IDAT", zlib.compress(b"\0\x1b")), chunk(b"IEND", b"")),
    # Every pixel is there, but the file stops before its end chunk.
    "no_iend.png": GOOD[:-12],
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name in os.listdir(here):
        if name.endswith(".png"):
            os.remove(os.path.join(here, name))
    for name, data in BAD.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
