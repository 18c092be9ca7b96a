#!/usr/bin/env python3
"""Draws the demo chart with render_chart in the day and dusk styles
and checks chosen pixels: land north of the shore line, water south of it,
in colours that differ. The pictures stay in the test output folder
(QOV_TEST_OUTPUT_DIR, else OUTDIR).

    check_demo_render.py RENDER_CHART RUN_GL_TEST ASSETS_DIR OUTDIR
"""
import json
import math
import os
import struct
import subprocess
import sys
import zlib

SIZE = 256
# (zoom, centre lat, centre lon, size, land pixels, water pixels): the shore
# line of the demo harbour runs along 54.53 N; the basin opens between 10.285
# and 10.315 E, so the centres of the close views lie west of it. Zoom 10
# shows the whole harbour (the chart store lacks the tiles around it); zoom
# 3 is the base map over Iberia and north-west Africa.
VIEWS = [
    (10, 54.500, 10.30, 512, [(320, 130), (160, 130)], [(256, 400), (256, 60)]),
    (13, 54.530, 10.25, SIZE, [(SIZE // 2, SIZE // 4)], [(SIZE // 2, 3 * SIZE // 4)]),
    (16, 54.530, 10.25, SIZE, [(SIZE // 2, SIZE // 4)], [(SIZE // 2, 3 * SIZE // 4)]),
    (3, 35.0, -10.0, 512, [(400, 400), (300, 170)], [(100, 200), (60, 400)]),
]
# Depth bands of the demo harbour (tools/demo_chart): the middle latitude of
# each band and its colour constant. The longitudes lie west and east of the
# channel, clear of soundings, buoys and the anchorage.
BANDS = [(54.5275, "@c_DEPIT"), (54.520, "@c_DEPVS"), (54.5075, "@c_DEPMS"), (54.4875, "@c_DEPMD"),
         (54.460, "@c_DEPDW")]
BAND_LONS = [10.232, 10.372]
# The harbour lights' sectors: (lat, lon, first bearing, last bearing, colour
# constant); the arcs are drawn at a fixed distance on the screen around the
# light, in the style's colours.
ARCS = [(54.531, 10.316, 120, 170, "@c_LITRD"), (54.531, 10.316, 190, 240, "@c_LITGN")]
# Lateral buoys on both sides of the channel: (lat, lon, sprite colour per
# style: the dusk sheet is drawn in darker colours).
BUOY_COLOURS = {"nautical-v6.json": {"red": (224, 32, 32), "green": (32, 160, 32)},
                "nautical-v6-dusk.json": {"red": (0xA8, 0x3A, 0x34), "green": (0x2F, 0x8A, 0x34)}}
BUOYS = [(lat, lon, colour) for lat in (54.512, 54.519, 54.526)
         for lon, colour in ((10.2945, "red"), (10.3055, "green"))]
# (zoom, centre lat, centre lon, size, check bands, check arcs, check buoys)
COLOUR_VIEWS = [(11, 54.500, 10.30, 512, True, False, False), (13, 54.520, 10.30, 512, False, True, True),
                (10, 54.500, 10.30, 512, False, True, False)]
STYLES = ["nautical-v6.json", "nautical-v6-dusk.json"]


def read_png(path):
    """8-bit RGBA or RGB, not interlaced: what render_chart writes."""
    width, height, channels, rows = read_png_rows(path)
    return width, height, lambda x, y: tuple(rows[y][x * channels:x * channels + 3])


def read_png_rows(path):
    """The rows of an 8-bit RGBA or RGB PNG, not interlaced, unfiltered:
    (width, height, channels, rows)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG kind"
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def to_pixel(lat, lon, zoom, centre_lat, centre_lon, size):
    """Web Mercator with 512-pixel tiles, as the map draws."""
    world = 512 * 2 ** zoom

    def project(la, lo):
        y = math.log(math.tan(math.radians(la)) + 1 / math.cos(math.radians(la)))
        return (lo + 180) / 360 * world, (1 - y / math.pi) / 2 * world

    x, y = project(lat, lon)
    cx, cy = project(centre_lat, centre_lon)
    return x - cx + size / 2, y - cy + size / 2


def hex_colour(text):
    return tuple(int(text.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def draw_view(render, run_gl, assets, style, zoom, lat, lon, size, png, faults):
    """render_chart draws the demo chart in `style` around lat, lon at `zoom`
    into the square PNG `png`. Returns the finished run, or None (the fault
    noted) when render_chart failed."""
    cmd = [run_gl, render, "--style", os.path.join(assets, "styles", "plain", style),
           "--chart-store", os.path.join(assets, "charts", "dodiradod.db"),
           "--center", "%r,%r" % (lat, lon), "--zoom", str(zoom),
           "--size", "%dx%d" % (size, size), "--timeout", "60", png]
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        faults.append("%s z%d: render_chart failed (exit %d): %s\n%s" %
                      (style, zoom, run.returncode, run.stdout.strip(), run.stderr.strip()))
        return None
    return run


def check_colours(render, run_gl, assets, out, style, faults):
    """Each depth band in its constant's colour; each light sector's arc in its
    colour, at its bearings from the light; the lateral buoys' icons. Returns the number of views."""
    with open(os.path.join(assets, "styles", "plain", style), encoding="utf-8") as f:
        constants = json.load(f)["constants"]
    for zoom, lat, lon, size, bands, arcs, buoys in COLOUR_VIEWS:
        png = os.path.join(out, "demo-colours-%s-z%d.png" % (style[:-5], zoom))
        if draw_view(render, run_gl, assets, style, zoom, lat, lon, size, png, faults) is None:
            continue
        _, _, pixel = read_png(png)
        if bands:
            for band_lat, token in BANDS:
                want = hex_colour(constants[token])
                for band_lon in BAND_LONS:
                    x, y = to_pixel(band_lat, band_lon, zoom, lat, lon, size)
                    got = pixel(int(x), int(y))
                    if distance(got, want) > 3:
                        faults.append("%s z%d: %s band at %.4f,%.3f is %s, not %s" %
                                      (style, zoom, token, band_lat, band_lon, got, want))
        if arcs:
            for light_lat, light_lon, first, last, token in ARCS:
                want = hex_colour(constants[token])
                lx, ly = to_pixel(light_lat, light_lon, zoom, lat, lon, size)
                found, stray = 0, 0
                for bearing in range(0, 360, 2):
                    inside = first + 3 <= bearing <= last - 3
                    outside = not (first - 8 <= bearing <= last + 8)
                    if not (inside or outside):
                        continue
                    hit = False
                    for r in range(100, 150):
                        x = int(lx + r * math.sin(math.radians(bearing)))
                        y = int(ly - r * math.cos(math.radians(bearing)))
                        if 0 <= x < size and 0 <= y < size and distance(pixel(x, y), want) <= 12:
                            hit = True
                            break
                    found += hit and inside
                    stray += hit and outside
                if found < (last - first - 6) // 4 or stray:
                    faults.append("%s z%d: arc %d-%d in %s: %d bearings drawn inside, %d outside" %
                                  (style, zoom, first, last, want, found, stray))
        if buoys:
            for buoy_lat, buoy_lon, colour in BUOYS:
                want = BUOY_COLOURS[style][colour]
                bx, by = to_pixel(buoy_lat, buoy_lon, zoom, lat, lon, size)
                if not any(distance(pixel(int(bx) + dx, int(by) + dy), want) <= 12
                           for dx in range(-6, 7) for dy in range(-6, 7)):
                    faults.append("%s z%d: no buoy icon in %s at %.4f,%.4f" % (style, zoom, want, buoy_lat, buoy_lon))
        print("%s z%d: colours checked" % (style, zoom))
    return len(COLOUR_VIEWS)


def quiet_fault(style, zoom, stderr):
    """render_chart draws from the local stores only: a warning that a tile
    address is invalid, or that a tile failed to load, means a tile went to
    the network (or could not be read) instead."""
    lines = [line for line in stderr.splitlines() if "Invalid tile URL" in line or "Failed to load tile" in line]
    if not lines:
        return None
    return "%s z%d: %d tile warnings, the first: %s" % (style, zoom, len(lines), lines[0])


def main():
    render, run_gl, assets, out = sys.argv[1:5]
    out = os.environ.get("QOV_TEST_OUTPUT_DIR") or out
    os.makedirs(out, exist_ok=True)
    faults = []
    checks = 0
    for style in STYLES:
        checks += check_colours(render, run_gl, assets, out, style, faults)
        checks += len(VIEWS)
        for zoom, lat, lon, size, lands, waters in VIEWS:
            png = os.path.join(out, "demo-%s-z%d.png" % (style[:-5], zoom))
            run = draw_view(render, run_gl, assets, style, zoom, lat, lon, size, png, faults)
            if run is None:
                continue
            checks += 1
            warned = quiet_fault(style, zoom, run.stderr)
            if warned:
                faults.append(warned)
            width, height, pixel = read_png(png)
            if (width, height) != (size, size):
                faults.append("%s z%d: picture is %dx%d" % (style, zoom, width, height))
                continue
            for land in [pixel(*p) for p in lands]:
                for water in [pixel(*p) for p in waters]:
                    # A dark palette's land and water differ little on purpose.
                    if sum(abs(a - b) for a, b in zip(land, water)) < 20:
                        faults.append("%s z%d: land %s and water %s look alike" % (style, zoom, land, water))
            # Land looks alike wherever it is, and so does water.
            for group, name in ((lands, "land"), (waters, "water")):
                first = pixel(*group[0])
                for p in group[1:]:
                    if sum(abs(a - b) for a, b in zip(first, pixel(*p))) > 12:
                        faults.append("%s z%d: %s at %s is %s, at %s %s" % (style, zoom, name, group[0], first, p,
                                                                            pixel(*p)))
            print("%s z%d: land %s water %s" % (style, zoom, pixel(*lands[0]), pixel(*waters[0])))
    for f in faults:
        print("FAULT: " + f)
    print("%d passed, %d failed" % (checks - len(faults), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
