#!/usr/bin/env python3
"""Writes the SVG sources of the program's icons into OUTDIR:

    OUTDIR/sprite/   chart symbols packed into the nautical sprite sheets
    OUTDIR/naut/     marker, AIS target and weather arrow images
                     (styles/naut_images/*.png)
    OUTDIR/imak/     station and waypoint icons, and the object query's chart
                     symbols: one per symbol name ("imak") the demo chart's
                     objects carry (styles/naut_images/imak/*.png)

and the waypoint icon list (OUTDIR/wpticons.txt). The images are drawn here
from simple shapes so that they can be rebuilt and changed in one place;
make_assets.sh turns them into PNG files and sprite sheets.

    tools/assets/make_icons.py OUTDIR
"""
import math
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo_chart"))
import make_demo_geojson  # noqa: E402

# Marker and target images are drawn at their pixel ratio (3 for markers and
# targets, 2 for station and waypoint icons); chart symbols at ratio 1 (the
# sprite builder draws the @2x sheet itself).

AIS_KINDS = {
    # prefix: (fill, outline)
    "classa": ("#2E9E3A", "#0B3D12"),
    "classb": ("#F2B705", "#5C4400"),
    "bs": ("#7A3FB5", "#2B0F47"),
    "aton": ("#D63AAF", "#4D0B3C"),
    "sart": ("#E02020", "#4D0000"),
    "rest": ("#8C8C8C", "#2E2E2E"),
    "aged": ("#C8C8C8", "#6E6E6E"),
}

MARKERS = {
    "darkred_marker": "#8B0000",
    "red_marker": "#E01010",
    "darkviolet_marker": "#9400D3",
    "orange_marker": "#FF8C00",
    "purple_marker": "#800080",
}

# Waypoint icons offered by the entry dialogs: (image name, title). Names
# ending in "_marker" are marker images; the rest are icons of imak/.
WAYPOINT_ICONS = [
    ("red_marker", "Red Marker"),
    ("orange_marker", "Orange Marker"),
    ("purple_marker", "Purple Marker"),
    ("darkviolet_marker", "Violet Marker"),
    ("anchor", "Anchorage"),
    ("fishing", "Fishing Spot"),
    ("fuel", "Fuel"),
    ("danger", "Danger"),
    ("diving", "Diving"),
    ("harbour", "Harbour"),
]


def svg(width, height, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d">\n%s\n</svg>\n' % (width, height, width, height, body))


def ais_icon(kind, extended):
    fill, line = AIS_KINDS[kind]
    s = 3  # pixel ratio
    if extended:
        # A pointed hull, bow up, with a short heading line ahead of it.
        w, h = 16 * s, 28 * s
        body = ('<line x1="%g" y1="0" x2="%g" y2="%g" stroke="%s" stroke-width="%g"/>\n'
                '<path d="M %g %g L %g %g L %g %g L %g %g Z" fill="%s" stroke="%s" stroke-width="%g"/>'
                % (w / 2, w / 2, 10 * s, line, 1.5 * s,
                   w / 2, 8 * s, w - 2 * s, h - 2 * s, w / 2, h - 6 * s, 2 * s, h - 2 * s,
                   fill, line, 1.2 * s))
    else:
        w = h = 14 * s
        body = ('<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="%g"/>'
                % (w / 2, h / 2, w / 2 - 1.5 * s, fill, line, 1.5 * s))
    return svg(w, h, body)


def marker(colour):
    # A pin whose tip is the bottom centre of the image (anchor kind 0).
    s = 3
    w, h = 14 * s, 22 * s
    r = 6 * s
    body = ('<path d="M %g %g L %g %g A %g %g 0 1 1 %g %g Z" fill="%s" stroke="#202020" stroke-width="%g"/>\n'
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF"/>'
            % (w / 2, h - 0.5, w / 2 - r + 0.3 * s, 9 * s, r, r, w / 2 + r - 0.3 * s, 9 * s,
               colour, 1 * s, w / 2, 7 * s, 2.2 * s))
    return svg(w, h, body)


def round_icon(s, size, fill, inner):
    w = size * s
    return svg(w, w, '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="#202020" stroke-width="%g"/>\n%s'
               % (w / 2, w / 2, w / 2 - s, fill, s, inner))


def letter(s, size, text, colour="#FFFFFF"):
    w = size * s
    return ('<text x="%g" y="%g" font-family="DejaVu Sans" font-weight="bold" font-size="%g" '
            'text-anchor="middle" fill="%s">%s</text>' % (w / 2, w * 0.68, w * 0.5, colour, text))


def naut_images():
    out = {}
    for kind in AIS_KINDS:
        out[kind + "_ais_extended"] = ais_icon(kind, True)
        out[kind + "_ais_circle"] = ais_icon(kind, False)
    for name, colour in MARKERS.items():
        out[name] = marker(colour)
    s = 3
    out["ball"] = svg(12 * s, 12 * s, '<circle cx="18" cy="18" r="15" fill="#FFD400" stroke="#303030" stroke-width="3"/>')
    # The own position: a ring round a dot, the same seen from any side. It
    # keeps to the chart (angle 0), so an arrow would point north whatever
    # the course; the course is the heading predictor's to show.
    own = ('<circle cx="30" cy="30" r="26" fill="{0}" fill-opacity="0.25" stroke="{0}" stroke-width="3"/>\n'
           '<circle cx="30" cy="30" r="10" fill="{0}" stroke="#FFFFFF" stroke-width="3"/>')
    out["myloc"] = svg(20 * s, 20 * s, own.format("#1E6FFF"))
    # The own position while the fix is lost: the same shape in grey.
    out["myloc_nofix"] = svg(20 * s, 20 * s, own.format("#8A8A8A"))
    out["predicted_path"] = svg(4 * 2, 40 * 2, '<rect x="2" y="0" width="4" height="80" fill="#1E6FFF"/>')
    for band in range(WIND_BANDS):
        out["qov_wind_arrow_%d" % band] = wind_arrow(band)
    out["qov_wave_arrow_0"] = wave_arrow()
    # The forecast timeline's buttons (play, pause) and the overlays' close
    # button, drawn at ratio 2 on a light disc so that they show over any map.
    t = 2 * 24
    disc = '<circle cx="24" cy="24" r="22" fill="#FFFFFF" stroke="#1B2A38" stroke-width="3"/>\n'
    out["playbutton"] = svg(t, t, disc + '<path d="M 18 13 L 36 24 L 18 35 Z" fill="#1B2A38"/>')
    out["pausebutton"] = svg(t, t, disc + '<rect x="15" y="13" width="6" height="22" fill="#1B2A38"/>'
                             '<rect x="27" y="13" width="6" height="22" fill="#1B2A38"/>')
    out["close_screen"] = svg(t, t, disc + '<path d="M 16 16 L 32 32 M 32 16 L 16 32" stroke="#C0392B" '
                              'stroke-width="5" stroke-linecap="round"/>')
    out["wind_direction"] = svg(16 * s, 24 * s,
                                '<path d="M 24 0 L 44 40 L 28 34 L 28 72 L 20 72 L 20 34 L 4 40 Z" fill="#2060A0" stroke="#FFFFFF" stroke-width="2"/>')
    return out


def imak_images():
    s = 2
    out = {
        "tide": round_icon(s, 18, "#1E6FFF", letter(s, 18, "T")),
        "current": round_icon(s, 18, "#00A0A0", letter(s, 18, "C")),
        "actcurr": round_icon(s, 18, "#E07000", letter(s, 18, "A")),
        "anchor": round_icon(s, 18, "#FFFFFF",
                             '<path d="M 18 7 L 18 29 M 11 12 L 25 12 M 8 21 Q 10 29 18 29 Q 26 29 28 21" '
                             'fill="none" stroke="#8B008B" stroke-width="3"/>'),
        "fishing": round_icon(s, 18, "#2E9E3A", letter(s, 18, "F")),
        "fuel": round_icon(s, 18, "#F2B705", letter(s, 18, "P", "#202020")),
        "danger": round_icon(s, 18, "#E02020", letter(s, 18, "!")),
        "diving": round_icon(s, 18, "#E02020",
                             '<path d="M 8 8 L 28 28" stroke="#FFFFFF" stroke-width="5"/>'),
        "harbour": round_icon(s, 18, "#7A3FB5", letter(s, 18, "H")),
    }
    return out


# The object query shows each chart object's symbol at 32 by 32 pixels.
CHART_SYMBOL_SIZE = 32


def framed(text, side=CHART_SYMBOL_SIZE):
    """A symbol's SVG redrawn centred on a square of `side` pixels: its whole
    picture scaled by the same factor both ways, its shapes and colours kept."""
    head = re.match(r'<svg [^>]*width="([\d.]+)" height="([\d.]+)" viewBox="[^"]*">', text)
    w, h = float(head.group(1)), float(head.group(2))
    s = max(w, h)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="%g %g %g %g">'
            % (side, side, (w - s) / 2, (h - s) / 2, s, s)) + text[head.end():]


def svg_body(text):
    """The shapes of an SVG written by svg(), without the svg element."""
    return text[text.index(">") + 1:text.rindex("</svg>")].strip("\n")


def chart_symbol_images():
    """The object query's symbols: one image per symbol name the demo
    chart's objects carry ("imak"), except those of imak_images(). A name
    the sprite has is the sprite's own symbol, framed to the icon size, so
    that the list shows what the chart draws; the area samples are drawn
    here from the chart's look of the area."""
    c = SYMBOL_COLOURS["day"]
    sprite = sprite_images("day")
    areas = {
        # The anchorage area as the chart draws it: the dashed magenta
        # outline (1.5 px wide, dashes of 4 widths, gaps of 3) round the
        # anchorage symbol.
        "anchorage_area": svg(CHART_SYMBOL_SIZE, CHART_SYMBOL_SIZE,
                              '<rect x="1.5" y="1.5" width="29" height="29" fill="none" stroke="%s" '
                              'stroke-width="1.5" stroke-dasharray="6 4.5"/>\n'
                              '<g transform="translate(6 6)">%s</g>' % (c["magenta"], svg_body(sprite["anchorage"]))),
    }
    out = {}
    missing = []
    for name in make_demo_geojson.symbol_names():
        if name in imak_images():
            continue
        if name in areas:
            out[name] = areas[name]
        elif name in sprite:
            out[name] = framed(sprite[name])
        else:
            missing.append(name)
    if missing:
        raise ValueError("chart symbols without an image: %s" % ", ".join(missing))
    return out


# The chart symbols' colours per colour scheme. Dusk keeps every symbol at
# or below the dusk style's brightest colour, so that a dark bridge stays dark.
SYMBOL_COLOURS = {
    "day": {"red": "#E02020", "green": "#20A020", "yellow": "#F2D705", "black": "#000000", "white": "#FFFFFF",
            "ink": "#000000", "magenta": "#C045D1", "flare": "#FF00FF", "flare_edge": "#7A007A",
            "unknown": "#A0A0A0"},
    "dusk": {"red": "#A83A34", "green": "#2F8A34", "yellow": "#A69A30", "black": "#141414", "white": "#8C8C8C",
             "ink": "#0A0A0A", "magenta": "#8A3A96", "flare": "#A040A0", "flare_edge": "#4A104A",
             "unknown": "#606060"},
}

# Colour codes of the chart attributes (S-57 COLOUR) the lateral symbols are
# drawn for, and the buoy shapes (BOYSHP) with an image of their own.
LATERAL_COLOURS = {"3": "red", "4": "green"}
BUOY_SHAPES = {1: "conical", 2: "can", 3: "spherical", 4: "pillar", 5: "spar"}
# Cardinal quadrants (CATCAM): the colour bands from the top down and whether
# each topmark cone points up.
CARDINALS = {1: (("black", "yellow"), (True, True)), 2: (("black", "yellow", "black"), (True, False)),
             3: (("yellow", "black"), (False, False)), 4: (("yellow", "black", "yellow"), (False, True))}


def sprite_images(scheme="day"):
    """Chart symbols at ratio 1; names as the styles' icon-image values use them.

    Buoys and beacons are 20 by 28 pixels with the middle of their base on the
    bottom edge: the styles anchor them there ("icon-anchor": "bottom"), on
    the charted point. The body fills the lower 18 pixels, the topmark the
    upper part."""
    c = SYMBOL_COLOURS[scheme]
    ink = c["ink"]
    W, H = 20, 28

    def clip(points, axis, low, high):
        """The polygon cut to low <= coordinate < high on one axis
        (Sutherland-Hodgman, one edge pair)."""
        for bound, keep in ((low, lambda v: v >= low), (high, lambda v: v <= high)):
            out = []
            for i, p in enumerate(points):
                q = points[i - 1]
                if keep(p[axis]) != keep(q[axis]):
                    t = (bound - q[axis]) / (p[axis] - q[axis])
                    out.append(tuple(q[k] + t * (p[k] - q[k]) for k in (0, 1)))
                if keep(p[axis]):
                    out.append(p)
            points = out
        return points

    def path(points):
        return "M " + " L ".join("%.2f %.2f" % p for p in points) + " Z"

    def bands(outline, colours, top, bottom, vertical=False):
        """The outline polygon filled in bands of the colours, top to bottom
        (or left to right when vertical), then stroked."""
        n = len(colours)
        body = ""
        for i, name in enumerate(colours):
            if vertical:
                piece = clip(outline, 0, i * W / n, (i + 1) * W / n)
            else:
                piece = clip(outline, 1, top + (bottom - top) * i / n, top + (bottom - top) * (i + 1) / n)
            if piece:
                body += '<path d="%s" fill="%s"/>\n' % (path(piece), c[name])
        return body + '<path d="%s" fill="none" stroke="%s" stroke-width="1"/>' % (path(outline), ink)

    # Body outlines, base centre at (10, 28).
    dome = [(10 + 6.5 * math.cos(math.radians(a)), 21 - 7 * math.sin(math.radians(a))) for a in range(180, -1, -15)]
    shapes = {
        "conical": [(3.5, 27.5), (10, 10), (16.5, 27.5)],
        "can": [(4.5, 27.5), (4.5, 14), (15.5, 14), (15.5, 27.5)],
        "spherical": [(3.5, 27.5)] + dome + [(16.5, 27.5)],
        "pillar": [(3.5, 27.5), (7, 11), (13, 11), (16.5, 27.5)],
        "spar": [(8, 27.5), (8.5, 10), (11.5, 10), (12, 27.5)],
    }
    body_top = {"conical": 10, "can": 14, "spherical": 14, "pillar": 11, "spar": 10}

    def cone(y_base, up):
        if up:
            return "M 6 %g L 10 %g L 14 %g Z" % (y_base, y_base - 4.5, y_base)
        return "M 6 %g L 10 %g L 14 %g Z" % (y_base - 4.5, y_base, y_base - 4.5)

    def topmark(paths, colour):
        return "\n".join('<path d="%s" fill="%s" stroke="%s" stroke-width="0.5"/>' % (d, c[colour], ink)
                          for d in paths)

    def mark(shape, colours, top="", vertical=False):
        return svg(W, H, bands(shapes[shape], colours, body_top[shape], H, vertical)
                   + ("\n" + top if top else "") + '\n<line x1="0" y1="27.5" x2="20" y2="27.5" stroke="%s" '
                   'stroke-width="1"/>' % ink)

    def staff(y):
        return '<line x1="10" y1="%g" x2="10" y2="11" stroke="%s" stroke-width="1"/>' % (y, ink)

    out = {
        "default_marker": marker_sprite(),
        "light_flare": svg(24, 24, '<path d="M 12 23 L 9 6 Q 12 0 15 6 Z" fill="%s" stroke="%s" stroke-width="1"/>'
                           % (c["flare"], c["flare_edge"])),
        "anchorage": svg(20, 20, '<path d="M 10 3 L 10 17 M 6 6 L 14 6 M 3 12 Q 5 17 10 17 Q 15 17 17 12" '
                                 'fill="none" stroke="%s" stroke-width="2"/>' % c["magenta"]),
        "tide_station": station("#1E6FFF" if scheme == "day" else "#2E5A9A", "T",
                                "#FFFFFF" if scheme == "day" else "#8C8C8C"),
        "current_station": station("#00A0A0" if scheme == "day" else "#1E7070", "C",
                                   "#FFFFFF" if scheme == "day" else "#8C8C8C"),
        "actcurr_station": station("#E07000" if scheme == "day" else "#9A5A10", "A",
                                   "#FFFFFF" if scheme == "day" else "#8C8C8C"),
        "rock": svg(12, 12, '<path d="M 2 6 L 10 6 M 6 2 L 6 10" stroke="%s" stroke-width="1.5"/>' % ink),
        "wreck": svg(20, 12, '<path d="M 1 6 L 19 6 M 6 2 L 6 10 M 10 2 L 10 10 M 14 2 L 14 10" stroke="%s" '
                             'stroke-width="1.5"/>' % ink),
        # The bar under a drying height's figure.
        "sounding_drying": svg(22, 2, '<rect x="0" y="0" width="22" height="1.4" fill="%s"/>' % ink),
        "grid_avail": svg(8, 8, '<path d="M 0 8 L 8 0" stroke="#2E9E3A" stroke-width="1.5"/>'),
        # A mark whose shape or colour has no symbol of its own: a grey
        # pillar with a question mark, never nothing.
        "mark_unknown": mark("pillar", ("unknown",), '<text x="10" y="9" font-family="DejaVu Sans" '
                             'font-weight="bold" font-size="9" text-anchor="middle" fill="%s">?</text>' % ink),
    }
    # Lateral buoys: shape (BOYSHP) and colour (COLOUR) from the chart, so
    # that either IALA region draws as charted: "boylat_<shape>_<colour>".
    for code, shape in BUOY_SHAPES.items():
        for colour_code, colour in LATERAL_COLOURS.items():
            # Pillar and spar buoys carry the lateral topmark of their
            # colour's side in IALA A: red a can, green a cone.
            top = ""
            if shape in ("pillar", "spar"):
                top = staff(7) + "\n" + (topmark(["M 7 2 L 13 2 L 13 7 L 7 7 Z"], colour) if colour == "red"
                                         else topmark([cone(7, True)], colour))
            out["boylat_%d_%s" % (code, colour_code)] = mark(shape, (colour,), top)
    # Lateral beacons: a stake with the topmark of its side.
    for colour_code, colour in LATERAL_COLOURS.items():
        top = topmark(["M 6 3 L 14 3 L 14 9 L 6 9 Z"] if colour == "red" else [cone(9, True)], colour)
        out["bcnlat_%s" % colour_code] = svg(W, H, '<rect x="8.5" y="9" width="3" height="18.5" fill="%s" '
                                             'stroke="%s" stroke-width="1"/>\n%s' % (c[colour], ink, top))
    # Cardinal buoys: pillar in the quadrant's bands with two black cones.
    for quadrant, (colours, ups) in CARDINALS.items():
        top = staff(10) + "\n" + topmark([cone(5, ups[0]), cone(10, ups[1])], "black")
        out["boycar_%d" % quadrant] = mark("pillar", colours, top)
        out["bcncar_%d" % quadrant] = svg(W, H, bands([(8, 27.5), (8, 11), (12, 11), (12, 27.5)], colours, 11, H)
                                          + "\n" + topmark([cone(5, ups[0]), cone(10, ups[1])], "black"))
    # Safe water: red and white vertical stripes, one red ball.
    ball = '<circle cx="10" cy="4.5" r="3" fill="%s" stroke="%s" stroke-width="0.5"/>' % (c["red"], ink)
    out["boysaw"] = mark("spherical", ("red", "white", "red", "white"), staff(7) + "\n" + ball, vertical=True)
    out["boysaw_pillar"] = mark("pillar", ("red", "white", "red", "white"), staff(7) + "\n" + ball, vertical=True)
    # Isolated danger: black with a red band, two black balls.
    balls = "\n".join('<circle cx="10" cy="%g" r="2.4" fill="%s"/>' % (y, c["black"]) for y in (2.6, 7.8))
    out["boyisd"] = mark("pillar", ("black", "red", "black"), staff(10) + "\n" + balls)
    # Special mark: yellow with a yellow X.
    cross = '<path d="M 6.5 1.5 L 13.5 8.5 M 13.5 1.5 L 6.5 8.5" stroke="%s" stroke-width="2.2"/>' % c["yellow"]
    cross_edge = '<path d="M 6.5 1.5 L 13.5 8.5 M 13.5 1.5 L 6.5 8.5" stroke="%s" stroke-width="3.2"/>' % ink
    out["boyspp"] = mark("pillar", ("yellow",), staff(9) + "\n" + cross_edge + "\n" + cross)
    return out


def station(colour, text, face="#FFFFFF"):
    return svg(20, 20, '<circle cx="10" cy="10" r="8" fill="%s" stroke="%s" stroke-width="2"/>\n'
                       '<text x="10" y="14" font-family="DejaVu Sans" font-weight="bold" font-size="10" '
                       'text-anchor="middle" fill="%s">%s</text>' % (face, colour, colour, text))


# Wind arrows, one per wind-speed band of the weather overlays: band i
# (i >= 1) stands for 5 * i knots, band 0 for calm. The image is a wind barb
# whose staff runs from the image centre (the forecast point) towards the
# direction the wind comes from, drawn pointing up; the overlay turns it by
# the wind direction. Drawn at pixel ratio 2.
WIND_BANDS = 15


def wind_arrow(band):
    s = 2
    w, h = 24 * s, 48 * s
    cx, cy = w / 2, h / 2
    ink, halo = "#101010", "#FFFFFF"
    if band == 0:
        # calm: two rings around the point
        body = ('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>\n'
                '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
                % (cx, cy, 6 * s, halo, 3 * s, cx, cy, 6 * s, ink, 1.2 * s))
        return svg(w, h, body)
    knots = 5 * band
    pennants, rest = divmod(knots, 50)
    full, half = divmod(rest, 10)
    half //= 5
    top = 2 * s
    step = 4 * s
    paths = ["M %g %g L %g %g" % (cx, cy, cx, top)]
    y = top
    fills = []
    for _ in range(pennants):
        fills.append("M %g %g L %g %g L %g %g Z" % (cx, y, cx + 9 * s, y + 1.5 * s, cx, y + step))
        y += step + s
    for _ in range(full):
        paths.append("M %g %g L %g %g" % (cx, y, cx + 9 * s, y - 2 * s))
        y += step * 0.75
    if half:
        if y == top:
            y += step * 0.75  # a lone half barb sits off the staff's end
        paths.append("M %g %g L %g %g" % (cx, y, cx + 4.5 * s, y - s))
    d = " ".join(paths)
    f = " ".join(fills)
    body = ('<path d="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round"/>\n'
            '<path d="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round"/>\n'
            '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="%g"/>'
            % (d, halo, 3.2 * s, d, ink, 1.4 * s, cx, cy, 1.8 * s, ink, halo, 0.8 * s))
    if f:
        body += ('\n<path d="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
                 % (f, ink, ink, 0.6 * s))
    return svg(w, h, body)


def wave_arrow():
    # An arrow in the waves' direction of travel: drawn pointing down, so
    # that turned by the direction the waves come from it points where they
    # go. Pixel ratio 2.
    s = 2
    w, h = 16 * s, 28 * s
    d = "M %g %g L %g %g M %g %g L %g %g L %g %g" % (
        w / 2, 2 * s, w / 2, h - 3 * s, 3 * s, h - 11 * s, w / 2, h - 3 * s, w - 3 * s, h - 11 * s)
    body = ('<path d="%s" fill="none" stroke="#FFFFFF" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>\n'
            '<path d="%s" fill="none" stroke="#0B3D91" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>'
            % (d, 4.5 * s, d, 2.2 * s))
    return svg(w, h, body)


def marker_sprite():
    w, h, r = 14, 22, 6
    return svg(w, h, '<path d="M 7 21.5 L 1.3 9 A 6 6 0 1 1 12.7 9 Z" fill="#E01010" stroke="#202020" stroke-width="1"/>\n'
                     '<circle cx="7" cy="7" r="2.2" fill="#FFFFFF"/>')


def write_all(folder, images):
    os.makedirs(folder, exist_ok=True)
    for name, text in sorted(images.items()):
        with open(os.path.join(folder, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_icons.py OUTDIR\n")
        return 2
    out = sys.argv[1]
    write_all(os.path.join(out, "sprite"), sprite_images("day"))
    write_all(os.path.join(out, "sprite-dusk"), sprite_images("dusk"))
    write_all(os.path.join(out, "naut"), naut_images())
    write_all(os.path.join(out, "imak"), imak_images())
    try:
        write_all(os.path.join(out, "imak"), chart_symbol_images())
    except ValueError as e:
        sys.stderr.write("make_icons.py: %s\n" % e)
        return 1
    missing = [n for n, _ in WAYPOINT_ICONS
               if n not in MARKERS and n not in imak_images()]
    if missing:
        sys.stderr.write("make_icons.py: waypoint icons without an image: %s\n" % ", ".join(missing))
        return 1
    with open(os.path.join(out, "wpticons.txt"), "w", encoding="utf-8") as f:
        f.write("name,title\n")
        for name, title in WAYPOINT_ICONS:
            f.write("%s\n%s\n" % (name, title))
    return 0


if __name__ == "__main__":
    sys.exit(main())
