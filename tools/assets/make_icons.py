#!/usr/bin/env python3
"""Writes the SVG sources of the program's icons into OUTDIR:

    OUTDIR/sprite/   chart symbols packed into the nautical sprite sheets
    OUTDIR/naut/     marker, AIS target and weather arrow images
                     (styles/naut_images/*.png)
    OUTDIR/imak/     station and waypoint icons (styles/naut_images/imak/*.png)

and the waypoint icon list (OUTDIR/wpticons.txt). The images are drawn here
from simple shapes so that they can be rebuilt and changed in one place;
make_assets.sh turns them into PNG files and sprite sheets.

    tools/assets/make_icons.py OUTDIR
"""
import os
import sys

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
    own = ('<circle cx="30" cy="30" r="26" fill="{0}" fill-opacity="0.25" stroke="{0}" stroke-width="3"/>\n'
           '<path d="M 30 8 L 44 48 L 30 40 L 16 48 Z" fill="{0}" stroke="#FFFFFF" stroke-width="3"/>')
    out["myloc"] = svg(20 * s, 20 * s, own.format("#1E6FFF"))
    # The own position while the fix is lost: the same shape in grey.
    out["myloc_nofix"] = svg(20 * s, 20 * s, own.format("#8A8A8A"))
    out["predicted_path"] = svg(4 * 2, 40 * 2, '<rect x="2" y="0" width="4" height="80" fill="#1E6FFF"/>')
    for band in range(WIND_BANDS):
        out["qov_wind_arrow_%d" % band] = wind_arrow(band)
    out["qov_wave_arrow_0"] = wave_arrow()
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


def sprite_images():
    """Chart symbols at ratio 1; names as the styles' icon-image values use them."""
    def buoy(fill, top=None):
        body = '<path d="M 3 18 Q 10 2 17 18 Z" fill="%s" stroke="#000000" stroke-width="1"/>' % fill
        if top:
            body += '\n' + top
        return svg(20, 20, body)

    def beacon(fill, top=None):
        body = '<rect x="8" y="4" width="4" height="15" fill="%s" stroke="#000000" stroke-width="1"/>' % fill
        if top:
            body += '\n' + top
        return svg(20, 20, body)

    tri_up = '<path d="M 10 0 L 14 5 L 6 5 Z" fill="#000000"/>'
    tri_down = '<path d="M 10 5 L 14 0 L 6 0 Z" fill="#000000"/>'
    out = {
        "default_marker": marker_sprite(),
        "buoy_red": buoy("#E02020"),
        "buoy_green": buoy("#20A020"),
        "buoy_yellow": buoy("#F2D705"),
        "buoy_cardinal_n": buoy("#F2D705", tri_up),
        "buoy_cardinal_s": buoy("#F2D705", tri_down),
        "buoy_safe_water": buoy("#E02020", '<circle cx="10" cy="3" r="3" fill="#E02020"/>'),
        "beacon_red": beacon("#E02020"),
        "beacon_green": beacon("#20A020"),
        "beacon_cardinal": beacon("#F2D705", tri_up),
        "light_flare": svg(24, 24, '<path d="M 12 23 L 9 6 Q 12 0 15 6 Z" fill="#FF00FF" stroke="#7A007A" stroke-width="1"/>'),
        "anchorage": svg(20, 20, '<path d="M 10 3 L 10 17 M 6 6 L 14 6 M 3 12 Q 5 17 10 17 Q 15 17 17 12" '
                                 'fill="none" stroke="#A000A0" stroke-width="2"/>'),
        "tide_station": station("#1E6FFF", "T"),
        "current_station": station("#00A0A0", "C"),
        "actcurr_station": station("#E07000", "A"),
        "rock": svg(12, 12, '<path d="M 2 6 L 10 6 M 6 2 L 6 10" stroke="#000000" stroke-width="1.5"/>'),
        "wreck": svg(20, 12, '<path d="M 1 6 L 19 6 M 6 2 L 6 10 M 10 2 L 10 10 M 14 2 L 14 10" stroke="#000000" stroke-width="1.5"/>'),
        "grid_avail": svg(8, 8, '<path d="M 0 8 L 8 0" stroke="#2E9E3A" stroke-width="1.5"/>'),
    }
    return out


def station(colour, text):
    return svg(20, 20, '<circle cx="10" cy="10" r="8" fill="#FFFFFF" stroke="%s" stroke-width="2"/>\n'
                       '<text x="10" y="14" font-family="DejaVu Sans" font-weight="bold" font-size="10" '
                       'text-anchor="middle" fill="%s">%s</text>' % (colour, colour, text))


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
    write_all(os.path.join(out, "sprite"), sprite_images())
    write_all(os.path.join(out, "naut"), naut_images())
    write_all(os.path.join(out, "imak"), imak_images())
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
