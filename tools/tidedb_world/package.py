#!/usr/bin/env python3
"""Packs the converted database and station tiles into the archive that a
first start unpacks into the storage root, and writes the notice beside it.

    package.py OUTDIR PACKAGEDIR ASSETSDIR

OUTDIR holds qovweather/qovweather3.db, maps/ and sources.json (convert.py,
tidedb_build); PACKAGEDIR is the unpacked npm package (its NOTICE and
LICENSE). Writes ASSETSDIR/qovweather3.zip (entries under "qovweather/",
with fixed times so that the same input gives the same archive),
ASSETSDIR/LICENSE and ASSETSDIR/NOTICE.
"""

import json
import os
import sys
import zipfile

FIXED_TIME = (2026, 1, 1, 0, 0, 0)


def add(zf, path, name):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    with open(path, "rb") as f:
        zf.writestr(info, f.read(), compresslevel=9)


def write_archive(out, target):
    tmp = target + ".tmp"
    with zipfile.ZipFile(tmp, "w") as zf:
        add(zf, os.path.join(out, "qovweather", "qovweather3.db"), "qovweather/qovweather3.db")
        maps = os.path.join(out, "maps")
        for folder, dirs, files in sorted(os.walk(maps)):
            dirs.sort()
            for f in sorted(files):
                path = os.path.join(folder, f)
                add(zf, path, "qovweather/" + os.path.relpath(path, out).replace(os.sep, "/"))
    os.replace(tmp, target)


def notice_text(package_notice, sources):
    lines = [
        "Tide and current stations shipped with Seabrim (qovweather3.zip)",
        "=================================================================",
        "",
        "The stations, harmonic constants, subordinate-station offsets and current",
        "directions in qovweather3.zip were converted from the npm package",
        "@neaps/tide-database, version %s (MIT licence, see LICENSE beside this" % sources["version"],
        "file), by tools/tidedb_world/. Only stations whose licence allows",
        "redistribution with commercial use are included. Values were converted",
        "to this program's database format; see the README for what was left out.",
        "",
        "Stations by source and licence",
        "------------------------------",
    ]
    for s in sources["sources"]:
        lines.append("")
        lines.append("%d stations: %s" % (s["stations"], s["source"] or "(no source named)"))
        lines.append("  Licence: %s <%s>" % (s["licence"], s["licenceUrl"]))
        lines.append("  Attribution: %s" % s["attribution"])
    lines += ["", "", "NOTICE of @neaps/tide-database", "------------------------------", ""]
    lines.append(package_notice.rstrip())
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: package.py OUTDIR PACKAGEDIR ASSETSDIR\n")
        return 2
    out, package, assets = argv[1:]
    os.makedirs(assets, exist_ok=True)
    with open(os.path.join(out, "sources.json"), encoding="utf-8") as f:
        sources = json.load(f)
    with open(os.path.join(package, "NOTICE"), encoding="utf-8") as f:
        notice = f.read()
    write_archive(out, os.path.join(assets, "qovweather3.zip"))
    with open(os.path.join(assets, "NOTICE"), "w", encoding="utf-8") as f:
        f.write(notice_text(notice, sources))
    with open(os.path.join(package, "LICENSE"), encoding="utf-8") as src, \
            open(os.path.join(assets, "LICENSE"), "w", encoding="utf-8") as dst:
        dst.write(src.read())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
