#!/usr/bin/env python3
"""Draws the program's picture (zivazu.png) and the site icon (favicon.ico) of the web root.

The picture: a cut sheet of light wood on a dark teal tile, with the cuts drawn dark and
an orange edge band along one part. Shapes are given in a unit square and rasterised
with 4 x 4 samples per pixel; only the standard library is used (zlib, struct), and the
output is the same on every run.

Usage: assets/draw_site_pictures.py [web root folder, default www/]
"""

import os
import struct
import sys
import zlib

TILE = (31, 78, 95)
WOOD = (221, 176, 139)
CUT = (60, 42, 30)
EDGE_BAND = (242, 140, 40)
SAMPLES = 4


def rounded_square(radius):
    def inside(x, y):
        dx = max(radius - x, 0.0, x - (1.0 - radius))
        dy = max(radius - y, 0.0, y - (1.0 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def box(left, top, right, bottom):
    return lambda x, y: left <= x < right and top <= y < bottom


# Drawn in this order, each over the ones before.
SHAPES = [
    (rounded_square(0.2), TILE),
    (box(0.14, 0.22, 0.86, 0.78), WOOD),
    (box(0.505, 0.22, 0.545, 0.78), CUT),  # the long cut across the sheet
    (box(0.14, 0.48, 0.505, 0.52), CUT),   # the cross cut on the left
    (box(0.70, 0.22, 0.74, 0.78), CUT),    # a second strip on the right
    (box(0.14, 0.22, 0.505, 0.285), EDGE_BAND),
]


def coverage(inside, px, py, size):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            hits += inside(x, y)
    return hits / (SAMPLES * SAMPLES)


def blend(below, colour, alpha):
    """Source-over of colour with alpha onto the RGBA pixel below (straight alpha)."""
    r, g, b, a = below
    out_a = alpha + a * (1.0 - alpha)
    if out_a == 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(c * alpha + d * a * (1.0 - alpha)) / out_a for c, d in zip(colour, (r, g, b))]
    return (mix[0], mix[1], mix[2], out_a)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            pixel = (0.0, 0.0, 0.0, 0.0)
            for inside, colour in SHAPES:
                alpha = coverage(inside, px, py, size)
                if alpha > 0.0:
                    pixel = blend(pixel, colour, alpha)
            row += bytes([round(pixel[0]), round(pixel[1]), round(pixel[2]), round(pixel[3] * 255)])
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(size, rows):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type None on every row
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def encode_ico(images):
    """An icon file whose entries hold PNG images, as (size, png bytes) pairs."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, payload = b"", b""
    for size, png in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        payload += png
        offset += len(png)
    return directory + entries + payload


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "www"))
    with open(os.path.join(out, "zivazu.png"), "wb") as file:
        file.write(encode_png(128, render(128)))
    icons = [(size, encode_png(size, render(size))) for size in (16, 32, 48)]
    with open(os.path.join(out, "favicon.ico"), "wb") as file:
        file.write(encode_ico(icons))
    print(f"Pictures written to {out}")


if __name__ == "__main__":
    main()
