#!/usr/bin/env python3
# Known-bad TGA files: every one must be refused (no image) by the TGA reader, with or without the
# colour key. Depends on Python 3 only. Run from anywhere; rewrites the .tga files next to this script.
# With --corpus DIR it also writes small valid files of every type and depth as fuzzing seeds.
import os
import struct
import sys


def header(image_type, width, height, depth, descriptor=0, id_length=0, map_length=0, map_bits=0):
    return struct.pack("<BBBHHBHHHHBB", id_length, 1 if map_length else 0, image_type, 0, map_length,
                       map_bits, 0, 0, width, height, depth, descriptor)


BAD = {
    # Shorter than a header.
    "empty.tga": b"",
    "header_17_bytes.tga": header(2, 1, 1, 32)[:17],
    # The image ID runs past the end of the file.
    "id_past_end.tga": header(2, 1, 1, 32, id_length=5) + b"\x00\x00",
    # The colour map runs past the end of the file.
    "colour_map_past_end.tga": header(2, 1, 1, 32, map_length=100, map_bits=24) + b"\x00" * 40,
    "colour_map_15bit_past_end.tga": header(2, 1, 1, 32, map_length=30, map_bits=15) + b"\x00" * 50,
    # Types that are not decoded: none, colour-mapped, black and white, run-length colour-mapped.
    "type_0.tga": header(0, 1, 1, 8),
    "type_1_colour_mapped.tga": header(1, 2, 1, 8, map_length=2, map_bits=24) + b"\x00" * 6 + b"\x00\x01",
    "type_9_rle_colour_mapped.tga": header(9, 2, 1, 8, map_length=2, map_bits=24) + b"\x00" * 6 + b"\x81\x00",
    "type_32.tga": header(32, 1, 1, 8) + b"\x00",
    # Pixel sections cut short.
    "raw32_truncated.tga": header(2, 2, 2, 32, 0x20) + b"\x10" * 15,
    "raw24_bottom_up_truncated.tga": header(2, 3, 3, 24) + b"\x20" * 26,
    "raw8_grey_truncated.tga": header(3, 4, 4, 8) + b"\x30" * 15,
    "raw16_grey_no_pixels.tga": header(3, 2, 2, 16),
    "rle_no_packets.tga": header(10, 2, 2, 32),
    "rle_run_without_value.tga": header(10, 2, 2, 32) + b"\x83\x01\x02",
    "rle_raw_short.tga": header(10, 2, 2, 24) + b"\x03" + b"\x40" * 11,
    "rle_raw_overhang_short.tga": header(11, 2, 1, 8) + b"\x04\x01\x02",
    "rle_runs_stop_early.tga": header(11, 4, 4, 8, 0x20) + b"\x87\x50\x83\x60",
    "rle_16bit_grey_half_value.tga": header(11, 1, 1, 16) + b"\x80\x7f",
    # Sizes no picture of the engine has: refused before any allocation.
    "huge_claim_32bit.tga": header(2, 65535, 65535, 32),
    "huge_claim_rle.tga": header(10, 65535, 65535, 24) + b"\xff\x00\x00\xff",
    "huge_claim_no_bytes_per_pixel.tga": header(2, 65535, 65535, 16),
    "huge_claim_rle_no_bytes_per_pixel.tga": header(11, 65535, 65535, 4) + b"\xff" * 64,
    # Plausible size, almost no data.
    "large_32bit_almost_empty.tga": header(2, 5000, 5000, 32) + b"\x00" * 100,
}


def corpus():
    px32 = bytes([10, 20, 30, 40, 255, 0, 255, 128, 1, 2, 3, 4, 200, 100, 50, 255])
    px24 = bytes([10, 20, 30, 255, 0, 255, 1, 2, 3, 200, 100, 50])
    return {
        "raw32_top_down.tga": header(2, 2, 2, 32, 0x20) + px32,
        "raw32_bottom_up.tga": header(2, 2, 2, 32) + px32,
        "raw24_bottom_up.tga": header(2, 2, 2, 24) + px24,
        "raw24_with_id_and_map.tga": header(2, 2, 2, 24, 0x20, id_length=3, map_length=2, map_bits=24)
        + b"abc" + b"\x00" * 6 + px24,
        "raw16_true_colour.tga": header(2, 3, 2, 16),
        "raw8_grey.tga": header(3, 2, 2, 8, 0x20) + bytes([0, 64, 128, 255]),
        "raw16_grey_alpha.tga": header(3, 2, 2, 16) + bytes([0, 255, 64, 128, 128, 64, 255, 0]),
        "rle32.tga": header(10, 3, 2, 32, 0x20) + b"\x82" + px32[4:8] + b"\x02" + px32[:12],
        "rle24_bottom_up.tga": header(10, 3, 2, 24) + b"\x83" + px24[3:6] + b"\x01" + px24[:6],
        "rle8_grey.tga": header(11, 4, 2, 8) + b"\x85\x40\x01\x10\x20",
        "rle16_grey_alpha.tga": header(11, 2, 2, 16, 0x20) + b"\x81\x40\x80\x01\x10\x20\x30\x40",
        "rle15_map_odd_depth.tga": header(10, 2, 2, 15, map_length=2, map_bits=15) + b"\x00" * 4 + b"\x83",
    }


def write_all(directory, files):
    os.makedirs(directory, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write_all(os.path.dirname(os.path.abspath(__file__)), BAD)
    if len(sys.argv) == 3 and sys.argv[1] == "--corpus":
        write_all(sys.argv[2], corpus())
