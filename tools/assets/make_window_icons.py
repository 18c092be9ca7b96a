#!/usr/bin/env python3
"""Writes the SVG sources of the main window's button icons (toolbar,
download, my-location, window icon) into OUTDIR; make_window_icons.sh turns
them into the PNG files compiled into the program's resources
(app/mainwin/icons).

    tools/assets/make_window_icons.py OUTDIR
"""
import sys

from svg_icon_files import write_icons

INK = "#1B2A38"
RED = "#C0392B"
GREEN = "#1E8449"


def svg(body, size=64):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 64 64">%s</svg>\n'
            % (size, size, body))


ICONS = {
    "download_arrow": svg('<path d="M26 8h12v22h10L32 48 16 30h10z" fill="%s"/>'
                          '<rect x="12" y="52" width="40" height="5" fill="%s"/>' % (INK, INK)),
    "cancelmode": svg('<circle cx="32" cy="32" r="24" fill="none" stroke="%s" stroke-width="6"/>'
                      '<path d="M20 20L44 44M44 20L20 44" stroke="%s" stroke-width="6"/>' % (RED, RED)),
    "mylocation": svg('<circle cx="32" cy="32" r="18" fill="none" stroke="%s" stroke-width="4"/>'
                      '<circle cx="32" cy="32" r="7" fill="%s"/>'
                      '<path d="M32 4v12M32 48v12M4 32h12M48 32h12" stroke="%s" stroke-width="4"/>'
                      % (INK, "#2E86C1", INK)),
    "startrec": svg('<circle cx="32" cy="32" r="20" fill="%s"/>' % RED),
    "stoprec": svg('<rect x="14" y="14" width="36" height="36" fill="%s"/>' % INK),
    "startauto": svg('<path d="M32 6L52 56 32 44 12 56z" fill="%s"/>' % GREEN),
    "stopauto": svg('<rect x="14" y="14" width="36" height="36" fill="%s"/>'
                    '<path d="M32 20L42 44 32 38 22 44z" fill="#FFFFFF"/>' % GREEN),
    "route_manager": svg('<path d="M10 52L24 28 40 36 54 12" fill="none" stroke="%s" stroke-width="4"/>'
                         '<circle cx="10" cy="52" r="5" fill="%s"/><circle cx="24" cy="28" r="5" fill="%s"/>'
                         '<circle cx="40" cy="36" r="5" fill="%s"/><circle cx="54" cy="12" r="5" fill="%s"/>'
                         % (INK, RED, RED, RED, RED)),
    "disttool": svg('<rect x="6" y="24" width="52" height="16" fill="none" stroke="%s" stroke-width="4"/>'
                    '<path d="M16 24v8M26 24v12M36 24v8M46 24v12" stroke="%s" stroke-width="3"/>' % (INK, INK)),
    "wave_wind_icon": svg('<path d="M6 22h34a8 8 0 1 0-8-8" fill="none" stroke="%s" stroke-width="4"/>'
                          '<path d="M6 44c8-8 14-8 20 0s12 8 20 0 10-6 12-4" fill="none" stroke="#2E86C1" '
                          'stroke-width="5"/>' % INK),
    "overflow": svg('<circle cx="32" cy="14" r="6" fill="%s"/><circle cx="32" cy="32" r="6" fill="%s"/>'
                    '<circle cx="32" cy="50" r="6" fill="%s"/>' % (INK, INK, INK)),
    "app_icon": svg('<circle cx="32" cy="32" r="29" fill="#2E86C1"/>'
                    '<path d="M32 10v40M20 18h24M14 38c4 10 12 14 18 14s14-4 18-14" fill="none" '
                    'stroke="#FFFFFF" stroke-width="5"/>'),
}


def main():
    return write_icons(ICONS, "make_window_icons.py")


if __name__ == "__main__":
    sys.exit(main())
