#!/usr/bin/env python3
"""Draws the demo chart with render_chart and checks what a skipper reads
from it, pixel by pixel: soundings in the chosen depth unit with no more
decimals than needed, shallow soundings black and deep ones grey, drying
heights underlined; the safety contour heavier than the other contours; both
lights of the pier head described with height and range, in metres and in
feet, day and dusk; the buoys' shapes
and colours, based on their charted points; each label once; and a dusk
picture with no pixel brighter than the dusk palette. The pictures stay in
the test output folder (QOV_TEST_OUTPUT_DIR, else OUTDIR).

    check_chart_symbols.py RENDER_CHART RUN_GL_TEST ASSETS_DIR OUTDIR
"""
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_demo_render import read_png, to_pixel  # noqa: E402

FAULTS = []


def fault(text):
    FAULTS.append(text)
    print("FAULT: " + text)


class Picture:
    def __init__(self, args, name, style, lat, lon, zoom, width, height, extra=()):
        self.lat, self.lon, self.zoom, self.width, self.height = lat, lon, zoom, width, height
        render, run_gl, assets, out = args
        self.path = os.path.join(out, name + ".png")
        cmd = [run_gl, render, "--style", os.path.join(assets, "styles", "plain", style),
               "--chart-store", os.path.join(assets, "charts", "dodiradod.db"),
               "--center", "%r,%r" % (lat, lon), "--zoom", str(zoom),
               "--size", "%dx%d" % (width, height), "--timeout", "60"] + list(extra) + [self.path]
        run = subprocess.run(cmd, capture_output=True, text=True, timeout=180)
        if run.returncode != 0:
            raise RuntimeError("%s: render_chart failed: %s %s" % (name, run.stdout.strip(), run.stderr[-400:]))
        _, _, self.pixel = read_png(self.path)

    def at(self, lat, lon):
        x, y = to_pixel(lat, lon, self.zoom, self.lat, self.lon, self.width)
        # to_pixel centres on a square; correct the height
        return int(round(x)), int(round(y - self.width / 2 + self.height / 2))

    def box(self, x0, y0, x1, y1):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                yield x, y, self.pixel(x, y)


def luma(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def near(a, b, tolerance):
    return max(abs(x - y) for x, y in zip(a, b)) <= tolerance


def hex_colour(text):
    return tuple(int(text.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))


def ink_extent(pic, cx, cy, half_width, half_height, background):
    """Columns and rows around (cx, cy) whose pixels differ from the
    background: the extent of a label drawn there."""
    xs, ys = [], []
    for x, y, c in pic.box(cx - half_width, cy - half_height, cx + half_width, cy + half_height):
        if not near(c, background, 24):
            xs.append(x)
            ys.append(y)
    return (min(xs), max(xs), min(ys), max(ys)) if xs else None


def check_soundings(args, constants):
    """Soundings of the 3-8 m band (4.5 m at 10.24 E) and of the deep band
    (29 m), and a drying height (-1.4 m) of the intertidal band."""
    shallow, deep, drying = (54.5075, 10.24), (54.4575, 10.24), (54.5275, 10.24)
    widths = {}
    for unit in ("m", "ft", "fm"):
        pic = Picture(args, "soundings-%s-z12" % unit, "nautical-v6.json", 54.49, 10.25, 12, 512, 900,
                      ["--depth-unit", unit])
        for name, (lat, lon) in (("shallow", shallow), ("deep", deep), ("drying", drying)):
            x, y = pic.at(lat, lon)
            background = pic.pixel(x + 40, y)
            extent = ink_extent(pic, x, y, 40, 14, background)
            if extent is None:
                fault("soundings %s: no %s sounding drawn at %d,%d" % (unit, name, x, y))
                continue
            widths[(unit, name)] = extent[1] - extent[0] + 1
            darkest = min(luma(c) for _, _, c in pic.box(extent[0], extent[2], extent[1] + 1, extent[3] + 1))
            if name in ("shallow", "drying") and darkest > 40:
                fault("soundings %s: the %s sounding is not black (darkest luma %.0f)" % (unit, name, darkest))
            if name == "deep" and not 80 <= darkest <= 140:
                fault("soundings %s: the deep sounding is not grey (darkest luma %.0f)" % (unit, name, darkest))
            if name == "drying":
                # the underline: one row below the figure dark across it
                rows = [sum(1 for xx in range(extent[0], extent[1] + 1) if luma(pic.pixel(xx, yy)) < 60)
                        for yy in range(y + 4, y + 14)]
                if max(rows) < 15:
                    fault("soundings %s: the drying height has no bar under it (%s)" % (unit, rows))
    # "4.5" (three glyphs, ~20 px) in metres, not "4.500000" (~50 px);
    # "14.8" in feet is wider; "2.5" fathoms as narrow as "4.5".
    m, ft, fm = (widths.get((u, "shallow"), 0) for u in ("m", "ft", "fm"))
    if not 10 <= m <= 28:
        fault("soundings: 4.5 m drawn %d px wide, not three glyphs" % m)
    if not ft >= m + 4:
        fault("soundings: 14.8 ft (%d px) is not wider than 4.5 m (%d px): the unit is not followed" % (ft, m))
    if abs(fm - m) > 3:
        fault("soundings: 2.5 fm (%d px) and 4.5 m (%d px) should be alike" % (fm, m))
    print("soundings: widths %s" % widths)


def contour_rows(pic, lat, lon, colour):
    x, y = pic.at(lat, lon)
    return sum(1 for yy in range(y - 6, y + 7) if near(pic.pixel(x, yy), colour, 40))


def check_safety_contour(args, constants):
    """Safety depth 10 m: the 20 m contour (54.475 N) is the first the chart
    holds at or deeper than 10 m; safety depth 8 m: the 8 m contour
    (54.50 N). Each heavier and darker than the other."""
    heavy = hex_colour(constants["@c_DEPSC"])
    for safety, emphasised, plain in (("10", 54.475, 54.500), ("8", 54.500, 54.475), ("20", 54.475, 54.500)):
        pic = Picture(args, "safety-contour-%sm-z12" % safety, "nautical-v6.json", 54.49, 10.30, 12, 512, 512,
                      ["--safety-depth", safety])
        lon = 10.233
        wide = contour_rows(pic, emphasised, lon, heavy)
        thin = contour_rows(pic, plain, lon, heavy)
        if wide < 3 or thin != 0:
            fault("safety %s m: %d rows of the safety colour at the %s contour, %d at the other" %
                  (safety, wide, emphasised, thin))
        print("safety %s m: %d rows at the safety contour, %d at the other" % (safety, wide, thin))


def check_lights(args, constants):
    """Both lights of the starboard pier head (54.531 N 10.316 E) are
    described, one line below the other, with height and range: in metres
    and in feet (the longer texts, "Fl WRG 3s 19.7ft 6M"), day and dusk, at
    every zoom the lights' labels are drawn from harbour to berth."""
    # "Fl WRG 3s 6m 6M" is about 90 px wide at size 10: more than the
    # character and period alone (about 55 px); "F G 4m 3M" about 60. In
    # feet "Fl WRG 3s 19.7ft 6M" is about 100 px and "F G 13.1ft 3M" about
    # 65: a description wrapped onto two lines is narrower than that.
    rows = [("m", "day", 70, 40), ("ft", "day", 95, 60), ("ft", "dusk", 95, 60)]
    styles = {"day": "nautical-v6.json", "dusk": "nautical-v6-dusk.json"}
    for unit, scheme, least_first, least_second in rows:
        text = hex_colour(constants[scheme]["@c_CHMGD"])
        for zoom in range(12, 19):
            name = "lights-%s-%s-z%d" % (unit, scheme, zoom)
            pic = Picture(args, name, styles[scheme], 54.531, 10.316, zoom, 512, 256, ["--height-unit", unit])
            x, y = pic.at(54.531, 10.316)
            lines = []
            for top in (y - 2, y + 16):
                xs = [xx for xx, _, c in pic.box(x + 8, top, x + 200, top + 14) if near(c, text, 60)]
                lines.append((min(xs), max(xs)) if xs else None)
            if lines[0] is None or lines[1] is None:
                fault("%s: descriptions drawn %s" % (name, lines))
                continue
            first, second = lines[0][1] - lines[0][0], lines[1][1] - lines[1][0]
            if first < least_first or second < least_second or second >= first:
                fault("%s: description widths %d and %d px" % (name, first, second))
            print("%s: description widths %d and %d px" % (name, first, second))


def body_rows(pic, x, y, colours, tolerance=40):
    """Per row above the charted point, the columns within 10 px of x that
    show one of the colours."""
    out = {}
    for yy in range(y - 30, y + 4):
        out[yy] = [xx for xx in range(x - 10, x + 11)
                   if 0 <= yy < pic.height and any(near(pic.pixel(xx, yy), c, tolerance) for c in colours)]
    return out


def check_buoys(args, constants):
    """Port buoys red cans, starboard buoys green cones, the safe-water buoy
    red and white, the north cardinal black over yellow and the south one
    yellow over black; every body based on its charted point."""
    red, green, white = (224, 32, 32), (32, 160, 32), (255, 255, 255)
    black, yellow = (0, 0, 0), (242, 215, 5)
    marks = [
        ("port R2", 54.512, 10.2945, [red], "can"),
        ("starboard G2", 54.512, 10.3055, [green], "cone"),
        ("safe water", 54.49, 10.30, [red, white], "stripes"),
        ("north cardinal", 54.495, 10.25, [black, yellow], "black over yellow"),
        ("south cardinal", 54.47, 10.35, [black, yellow], "yellow over black"),
        ("isolated danger", 54.505, 10.335, [black, red], "band"),
        ("special", 54.47, 10.245, [yellow], "yellow"),
    ]
    for lat, lon, zoom, size in ((54.495, 10.30, 14, (1024, 1024)), (54.49, 10.30, 13, (1024, 1024))):
        pic = Picture(args, "buoys-z%d" % zoom, "nautical-v6.json", lat, lon, zoom, *size)
        for name, blat, blon, colours, kind in marks:
            x, y = pic.at(blat, blon)
            if not (0 <= x < pic.width and 0 <= y < pic.height):
                continue
            rows = body_rows(pic, x, y, colours)
            # the base: the body or the black waterline under it
            filled = [yy for yy, xs in body_rows(pic, x, y, colours + [(0, 0, 0)]).items() if len(xs) >= 2]
            if not filled:
                fault("buoys z%d: no %s at %d,%d" % (zoom, name, x, y))
                continue
            base, top = max(filled), min(filled)
            if abs(base - y) > 1:
                fault("buoys z%d: the %s's base is at row %d, the charted point at %d" % (zoom, name, base, y))
            if kind in ("can", "cone"):
                # body width just under the top of the body and near its base
                upper = len(rows[top + 2])
                lower = len(rows[base - 2])
                is_cone = upper * 2 < lower
                if is_cone != (kind == "cone"):
                    fault("buoys z%d: the %s is not a %s (widths %d near the top, %d near the base)" %
                          (zoom, name, kind, upper, lower))
            elif kind == "stripes":
                seen = {c: any(near(pic.pixel(xx, yy), c, 40) for yy in range(y - 10, y) for xx in range(x - 6, x + 7))
                        for c in (red, white)}
                if not all(seen.values()):
                    fault("buoys z%d: the safe-water buoy lacks red or white: %s" % (zoom, seen))
            elif kind in ("black over yellow", "yellow over black"):
                def share(c, y0, y1):
                    return sum(1 for yy in range(y0, y1) for xx in range(x - 3, x + 4) if near(pic.pixel(xx, yy), c, 60))
                upper_black = share(black, y - 16, y - 9) > share(yellow, y - 16, y - 9)
                lower_black = share(black, y - 7, y - 1) > share(yellow, y - 7, y - 1)
                if (upper_black, lower_black) != ((True, False) if kind == "black over yellow" else (False, True)):
                    fault("buoys z%d: the %s is not %s" % (zoom, name, kind))
        print("buoys z%d: %d marks checked" % (zoom, len(marks)))


def check_labels(args, constants):
    """The bridge's clearance once; "Anchorage A" with one anchorage symbol;
    the built-up area "Seabrim" labelled."""
    pic = Picture(args, "bridge-z15", "nautical-v6.json", 54.5395, 10.30, 15, 1600, 200)
    x0, y = pic.at(54.540, 10.285)
    x1, _ = pic.at(54.540, 10.315)
    ink = sorted({xx for xx, _, c in pic.box(x0 + 2, y + 6, x1 - 2, y + 26) if luma(c) < 110})
    clusters = 0
    for i, xx in enumerate(ink):
        if i == 0 or xx - ink[i - 1] > 40:
            clusters += 1
    if clusters != 1:
        fault("labels: the bridge label is drawn %d times" % clusters)
    print("labels: bridge label drawn %d times" % clusters)

    magenta = hex_colour(constants["@c_CHMGD"])
    for zoom in (13, 14):
        pic = Picture(args, "anchorage-z%d" % zoom, "nautical-v6.json", 54.46, 10.35, zoom, 1024, 600)
        cx, cy = pic.at(54.46, 10.35)
        w, n = pic.at(54.47, 10.33)
        e, s = pic.at(54.45, 10.37)
        stray, near_point = 0, 0
        for xx, yy, c in pic.box(w + 6, n + 6, e - 6, s - 6):
            if near(c, magenta, 50):
                if abs(xx - cx) <= 50 and cy - 14 <= yy <= cy + 28:
                    near_point += 1
                else:
                    stray += 1
        # the symbol plus "Anchorage A" under it
        if near_point < 60 or stray:
            fault("labels z%d: anchorage symbol and name: %d pixels at the point, %d elsewhere in the area" %
                  (zoom, near_point, stray))
        print("labels z%d: anchorage %d pixels at the point, %d elsewhere" % (zoom, near_point, stray))

    pic = Picture(args, "seabrim-z12", "nautical-v6.json", 54.5475, 10.265, 12, 400, 200)
    cx, cy = pic.at(54.5475, 10.265)
    dark = sum(1 for _, _, c in pic.box(cx - 40, cy - 10, cx + 40, cy + 10) if luma(c) < 70)
    if dark < 40:
        fault("labels: the built-up area is not labelled (%d text pixels)" % dark)


def staircase_corners(pic, is_land, centre, radius):
    """Corners of the coast within radius pixels of centre where an
    axis-aligned run of at least 4 pixels meets another at a right angle:
    the mark of a coast drawn from grid cells (further off, a fjord coast
    drawn in detail has a few such corners of its own)."""
    land = [[is_land(pic.pixel(x, y)) for x in range(pic.width)] for y in range(pic.height)]
    horizontal = [[land[y][x] != land[y + 1][x] for x in range(pic.width)] for y in range(pic.height - 1)]
    vertical = [[land[y][x] != land[y][x + 1] for x in range(pic.width - 1)] for y in range(pic.height)]
    corners = 0
    for y in range(pic.height - 1):
        x = 0
        while x < pic.width:
            if not horizontal[y][x]:
                x += 1
                continue
            start = x
            while x < pic.width and horizontal[y][x]:
                x += 1
            if x - start < 4:
                continue
            # a vertical run of 4 or more at either end of this run
            for column in (start - 1, x - 1):
                if not 0 <= column < pic.width - 1:
                    continue
                up = sum(1 for k in range(4) if 0 <= y - k < pic.height and vertical[y - k][column])
                down = sum(1 for k in range(1, 5) if y + k < pic.height and vertical[y + k][column])
                if (up == 4 or down == 4) and math.hypot(column - centre[0], y - centre[1]) <= radius:
                    corners += 1
    return corners


def check_basemap_coast(args, constants):
    """The base map's coast at zoom 6 around two headlands (Skagen, the
    north tip of Denmark, and Cabo de São Vicente) and across the date line
    in Antarctica."""
    land_colour = hex_colour(constants["@c_LANDA"])
    for name, lat, lon, zoom, tip in (("skagen", 57.5, 10.4, 6, (57.74, 10.6)),
                                      ("sao-vicente", 37.2, -8.5, 6, (37.02, -8.99))):
        pic = Picture(args, "basemap-%s-z%d" % (name, zoom), "nautical-v6.json", lat, lon, zoom, 400, 400)
        corners = staircase_corners(pic, lambda c: near(c, land_colour, 30), pic.at(*tip), 150)
        if corners > 2:
            fault("basemap %s z%d: %d staircase corners on the coast" % (name, zoom, corners))
        print("basemap %s z%d: %d staircase corners" % (name, zoom, corners))
    # The date line runs down the middle of the picture: no line there in
    # the Antarctic land, and none along the Mercator limit at the bottom.
    pic = Picture(args, "basemap-antarctica-dateline-z3", "nautical-v6.json", -80.0, 180.0, 3, 400, 400)
    x, _ = pic.at(-80.0, 180.0)
    _, shore_y = pic.at(-78.0, 180.0)
    rows = [y for y in range(max(0, shore_y + 10), pic.height)
            if any(not near(pic.pixel(xx, y), land_colour, 30) for xx in (x - 1, x, x + 1))]
    if rows:
        fault("basemap: a line along the date line in Antarctica, %d rows" % len(rows))
    # Asked for a centre further south, the map shows the world's southern
    # edge at the bottom of the picture: land down to it, no line above it.
    pic = Picture(args, "basemap-mercator-limit-z3", "nautical-v6.json", -84.5, 180.0, 3, 400, 400)
    edge = [(xx, y) for y in range(pic.height - 12, pic.height) for xx in range(pic.width)
            if not near(pic.pixel(xx, y), land_colour, 30)]
    if edge:
        fault("basemap: %d pixels other than land along the Mercator limit, the first at %s" % (len(edge), edge[0]))


def check_basemap_small_features(args, constants):
    """Islands and lakes under 50 km2 on the base map at its top zoom, 6:
    Anholt in the Kattegat (22 km2) is land, Arresø on Zealand (40 km2) is
    water."""
    land_colour, water_colour = hex_colour(constants["@c_LANDA"]), hex_colour(constants["@c_DEPDW"])
    pic = Picture(args, "basemap-kattegat-z6", "nautical-v6.json", 56.3, 11.8, 6, 400, 400)
    for name, lat, lon, colour in (("Anholt", 56.715, 11.57, land_colour), ("Arresø", 55.97, 12.10, water_colour)):
        x, y = pic.at(lat, lon)
        hits = sum(1 for _, _, c in pic.box(x - 3, y - 2, x + 4, y + 3) if near(c, colour, 30))
        if hits < 6:
            fault("basemap z6: %s is missing (%d of 35 pixels around %d,%d)" % (name, hits, x, y))
        print("basemap z6: %s %d of 35 pixels" % (name, hits))


def check_dusk(args, constants_dusk):
    """No pixel of a dusk picture is brighter than the dusk palette's
    brightest colour."""
    limit = max(luma(hex_colour(v)) for k, v in constants_dusk.items() if v.startswith("#"))
    for zoom, lat, lon in ((11, 54.50, 10.30), (12, 54.52, 10.30), (14, 54.52, 10.30), (16, 54.531, 10.31),
                           (8, 54.50, 10.30), (4, 54.0, 10.0)):
        pic = Picture(args, "dusk-z%d" % zoom, "nautical-v6-dusk.json", lat, lon, zoom, 512, 512)
        bright = [(x, y, c) for x, y, c in pic.box(0, 0, 512, 512) if luma(c) > limit + 1]
        if bright:
            fault("dusk z%d: %d pixels brighter than the palette (luma %.0f), the first %s" %
                  (zoom, len(bright), limit, bright[0]))
        print("dusk z%d: %d pixels brighter than luma %.0f" % (zoom, len(bright), limit))


def main():
    render, run_gl, assets, out = sys.argv[1:5]
    out = os.environ.get("QOV_TEST_OUTPUT_DIR") or out
    os.makedirs(out, exist_ok=True)
    args = (render, run_gl, assets, out)
    constants = {}
    for scheme, style in (("day", "nautical-v6.json"), ("dusk", "nautical-v6-dusk.json")):
        with open(os.path.join(assets, "styles", "plain", style), encoding="utf-8") as f:
            constants[scheme] = json.load(f)["constants"]
    for check in (check_soundings, check_safety_contour, check_buoys, check_labels, check_basemap_coast,
                  check_basemap_small_features):
        check(args, constants["day"])
    check_lights(args, constants)
    check_dusk(args, constants["dusk"])
    print("%d faults" % len(FAULTS))
    return 1 if FAULTS else 0


if __name__ == "__main__":
    sys.exit(main())
