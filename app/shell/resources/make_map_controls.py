#!/usr/bin/env python3
"""Writes the shell's control images beside this script: the compass (a north
arrow, red half pointing up, over a white disc), the zoom buttons' plus and
minus signs, the navigation home button (a house), the previous and next
arrows and the list button (three lines with bullets) of the overlays and
the chart search. Plain Python: the PNGs are drawn pixel by pixel.

    make_map_controls.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, size, pixel):
    rows = b""
    for y in range(size):
        rows += b"\0" + b"".join(bytes(pixel(x + 0.5, y + 0.5)) for x in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def inside_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def compass(x, y):
    s = 48
    c = s / 2
    r = math.hypot(x - c, y - c)
    if inside_triangle(x, y, (c, 4), (c - 8, c), (c + 8, c)):
        return (220, 30, 30, 255)
    if inside_triangle(x, y, (c, s - 4), (c - 8, c), (c + 8, c)):
        return (40, 40, 40, 255)
    if r <= c - 1:
        return (0, 0, 0, 255) if r >= c - 3 else (255, 255, 255, 235)
    return (0, 0, 0, 0)


def sign(vertical):
    def pixel(x, y):
        s = 32
        horizontal_bar = 7 <= x <= s - 7 and abs(y - s / 2) <= 2
        vertical_bar = 7 <= y <= s - 7 and abs(x - s / 2) <= 2
        return (0, 0, 0, 255) if horizontal_bar or (vertical and vertical_bar) else (0, 0, 0, 0)
    return pixel


INK = (27, 42, 56, 255)
CLEAR = (0, 0, 0, 0)


def home(x, y):
    roof = inside_triangle(x, y, (16, 3), (2, 16), (30, 16))
    walls = 6 <= x <= 26 and 15 <= y <= 29
    door = 13 <= x <= 19 and 20 <= y <= 29
    return INK if (roof or walls) and not door else CLEAR


def arrow(left):
    def pixel(x, y):
        tip, back = (5, 27) if left else (27, 5)
        return INK if inside_triangle(x, y, (tip, 16), (back, 4), (back, 28)) else CLEAR
    return pixel


def list_lines(x, y):
    for row in (8, 16, 24):
        if abs(y - row) <= 2 and (4 <= x <= 8 or 11 <= x <= 28):
            return INK
    return CLEAR


write_png(os.path.join(HERE, "compass_icon.png"), 48, compass)
write_png(os.path.join(HERE, "homebutton.png"), 32, home)
write_png(os.path.join(HERE, "left_arrow.png"), 32, arrow(True))
write_png(os.path.join(HERE, "right_arrow.png"), 32, arrow(False))
write_png(os.path.join(HERE, "list_icon.png"), 32, list_lines)
write_png(os.path.join(HERE, "zoom_in.png"), 32, sign(True))
write_png(os.path.join(HERE, "zoom_out.png"), 32, sign(False))
