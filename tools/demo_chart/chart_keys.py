"""The keys of the built-in marine chart source, in the text form the
application's source set-up hands to the map ("0x.." bytes joined by
commas): tiles of the chart store are scrambled with the tile key before
compression, the source description with the description key.

    chart_keys.py tile|description IN OUT   scrambles (or unscrambles) a file
"""
import sys

TILE_KEY = "0x7A,0x1F,0xB3,0x4D,0xE6,0x08,0x9C,0x31"
DESCRIPTION_KEY = "0x3B,0xA7,0x0D,0xC1,0x5E,0x86,0x12,0xD8"


def key_bytes(text):
    return bytes(int(piece, 16) for piece in text.split(","))


def xor(data, key_text):
    key = key_bytes(key_text)
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("tile", "description"):
        sys.stderr.write("usage: chart_keys.py tile|description IN OUT\n")
        return 2
    key = TILE_KEY if sys.argv[1] == "tile" else DESCRIPTION_KEY
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    with open(sys.argv[3] + ".tmp", "wb") as f:
        f.write(xor(data, key))
    import os
    os.replace(sys.argv[3] + ".tmp", sys.argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main())
