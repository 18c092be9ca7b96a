"""The keys of the built-in marine chart source, in the text form the
application's source set-up hands to the map ("0x.." bytes joined by
commas): tiles of the chart store are scrambled with the tile key before
compression, the source description with the description key.

    chart_keys.py tile|description IN OUT   scrambles (or unscrambles) a file

The keys are the defaults of the application's settings "ctk" (tile key)
and "cdk" (description key), read from app/core/options_table.def so that
they are written in one place only.
"""
import os
import re
import sys

OPTIONS_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "core",
                             "options_table.def")


def default_key(attribute):
    """The default text of the key option with that attribute name."""
    pattern = re.compile(r'^QOV_OPTION\(\w+, \w+, QString, "%s", QStringLiteral\("([^"]*)"\)' % attribute)
    with open(OPTIONS_TABLE, encoding="utf-8") as f:
        for line in f:
            found = pattern.match(line)
            if found:
                return found.group(1)
    raise RuntimeError("no default for the option %s in %s" % (attribute, OPTIONS_TABLE))


TILE_KEY = default_key("ctk")
DESCRIPTION_KEY = default_key("cdk")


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
