"""Writes a table of SVG icon texts as NAME.svg files into the folder named
on the command line; shared by the icon generators of the window and the
route editor."""

import os
import sys


def write_icons(icons, program):
    if len(sys.argv) != 2:
        sys.stderr.write("usage: %s OUTDIR\n" % program)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, text in sorted(icons.items()):
        with open(os.path.join(sys.argv[1], name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
    return 0
