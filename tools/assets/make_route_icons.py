#!/usr/bin/env python3
"""Writes the SVG sources of the route editor's tool buttons (pan, add route
points, add along-route waypoints, save) into OUTDIR; make_window_icons.sh
with the route set turns them into app/overlays/icons/*.png.

    tools/assets/make_route_icons.py OUTDIR
"""
import sys

from make_window_icons import INK, RED, svg
from svg_icon_files import write_icons

VIOLET = "#6A1B9A"
ORANGE = "#E67E22"

ICONS = {
    "cursor_hand": svg('<path d="M32 4l10 12h-6v12h12v-6l12 10-12 10v-6H36v12h6L32 60 22 48h6V36H16v6L4 32l12-10v6h12'
                       'V16h-6z" fill="%s"/>' % INK),
    "routemode": svg('<path d="M10 54L26 22 40 40 54 10" fill="none" stroke="%s" stroke-width="4"/>'
                     '<circle cx="10" cy="54" r="6" fill="%s"/><circle cx="26" cy="22" r="6" fill="%s"/>'
                     '<circle cx="40" cy="40" r="6" fill="%s"/><circle cx="54" cy="10" r="6" fill="%s"/>'
                     % (INK, VIOLET, VIOLET, VIOLET, VIOLET)),
    "addmarkers": svg('<path d="M26 60L12 34a14 14 0 1 1 28 0z" fill="%s"/><circle cx="26" cy="28" r="6" '
                      'fill="#FFFFFF"/><path d="M50 36v24M38 48h24" stroke="%s" stroke-width="6"/>'
                      % (ORANGE, INK)),
    "saveroute": svg('<path d="M8 8h40l8 8v40H8z" fill="none" stroke="%s" stroke-width="4"/>'
                     '<rect x="18" y="8" width="24" height="16" fill="%s"/><rect x="16" y="34" width="32" '
                     'height="18" fill="none" stroke="%s" stroke-width="4"/>' % (INK, INK, RED)),
}


def main():
    return write_icons(ICONS, "make_route_icons.py")


if __name__ == "__main__":
    sys.exit(main())
