#!/usr/bin/env python3
"""Checks the built-in base map, reading its tiles back with GDAL's own
vector-tile reader (ogrinfo with SpatiaLite) rather than ours:

- the store: the table "basemap" with z, x, y, tiledata and a unique index,
  gzip'd tiles at every zoom 0 to 6 and none outside the world's tile range;
- at zoom 3 the layer "land", read from the store, holds points in France,
  the Sahara and Siberia and no point of the Atlantic, the Mediterranean,
  the Pacific or the lakes Ladoga and Geneva;
- the tile files the description names hold every tile of zooms 0 to 6, the
  store's tiles unpacked (empty where the store has none);
- the source's description names the tile files and the layer "land", and
  the styles' "basemap" source points at it;
- store and tiles stay small (under 6 MiB each).

    check_basemap.py CHARTS_DIR STYLES_DIR
"""
import gzip
import json
import math
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

faults = []

# GSHHG's intermediate shorelines with every island and lake of a pixel or
# more at zoom 6 take about 5.5 MB; the limit leaves room, no more.
LIMIT = 6 * 1024 * 1024

# (name, lon, lat, land?)
POINTS = [
    ("France", 2.5, 47.0, True),
    ("Sahara", 10.0, 23.0, True),
    ("Siberia", 100.0, 62.0, True),
    ("Atlantic 30N 40W", -40.0, 30.0, False),
    ("Ionian Sea", 18.0, 34.5, False),
    ("Pacific", -150.0, 10.0, False),
    # lakes are holes in the land
    ("Lake Ladoga", 31.5, 61.0, False),
    ("Lake Geneva", 6.55, 46.45, False),
]


def fault(text):
    faults.append(text)
    print("FAULT: " + text)


def tile_of(lon, lat, z):
    n = 1 << z
    x = int((lon + 180.0) / 360.0 * n)
    y = int((1.0 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2.0 * n)
    return x, y


def mercator(lon, lat):
    r = 6378137.0
    return math.radians(lon) * r, math.log(math.tan(math.pi / 4 + math.radians(lat) / 2)) * r


def land_hits(tile_bytes, z, x, y, lon, lat):
    """Number of land polygons of the tile that hold the point, or None."""
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, str(z), str(x))
        os.makedirs(folder)
        path = os.path.join(folder, "%d.pbf" % y)
        with open(path, "wb") as f:
            f.write(tile_bytes)
        mx, my = mercator(lon, lat)
        sql = ("select count(*) as hits from land where "
               "ST_Intersects(geometry, MakePoint(%.3f, %.3f, 3857))" % (mx, my))
        run = subprocess.run(["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", sql, path],
                             capture_output=True, text=True)
        m = re.search(r"hits \(Integer\) = (\d+)", run.stdout)
        if run.returncode != 0 or not m:
            fault("tile %d/%d/%d: ogrinfo failed: %s" % (z, x, y, run.stderr.strip()))
            return None
        return int(m.group(1))


def check_tile_files(store, top):
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True)
    stored = {(z, x, y): d for z, x, y, d in db.execute("select z, x, y, tiledata from basemap")}
    total = 0
    for z in range(7):
        for x in range(1 << z):
            for y in range(1 << z):
                path = os.path.join(top, str(z), str(x), "%d.pbf" % y)
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    fault("no tile file basemap/%d/%d/%d.pbf" % (z, x, y))
                    continue
                total += len(data)
                want = gzip.decompress(stored[(z, x, y)]) if (z, x, y) in stored else b""
                if data != want:
                    fault("tile file basemap/%d/%d/%d.pbf is not the store's tile" % (z, x, y))
    if total > LIMIT:
        fault("the tile files hold %d bytes" % total)
    if not os.path.getsize(os.path.join(top, "3", "4", "2.pbf")):
        fault("the tile file of Europe (3/4/2) is empty")


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: check_basemap.py CHARTS_DIR STYLES_DIR\n")
        return 2
    charts, styles = sys.argv[1:]
    store = os.path.join(charts, "basemap.db")
    if not os.path.isfile(store):
        fault("no base map store %s" % store)
        print("%d fault(s)" % len(faults))
        return 1
    if os.path.getsize(store) > LIMIT:
        fault("basemap.db is %d bytes" % os.path.getsize(store))
    check_tile_files(store, os.path.join(styles, "basemap"))
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True)
    columns = [r[1] for r in db.execute("pragma table_info(basemap)")]
    if columns != ["z", "x", "y", "tiledata"]:
        fault("table basemap has columns %s" % columns)
    if not [r for r in db.execute("pragma index_list(basemap)") if r[2]]:
        fault("table basemap has no unique index")
    zooms = {z for (z,) in db.execute("select distinct z from basemap")}
    if zooms != set(range(7)):
        fault("zooms %s, not 0 to 6" % sorted(zooms))
    outside = db.execute("select count(*) from basemap where x < 0 or y < 0 "
                         "or x >= (1 << z) or y >= (1 << z)").fetchone()[0]
    if outside:
        fault("%d tiles outside the world" % outside)

    for name, lon, lat, land in POINTS:
        x, y = tile_of(lon, lat, 3)
        row = db.execute("select tiledata from basemap where z = 3 and x = ? and y = ?", (x, y)).fetchone()
        if row is None:
            fault("no tile 3/%d/%d for %s" % (x, y, name))
            continue
        if row[0][:2] != b"\x1f\x8b":
            fault("tile 3/%d/%d is not gzip'd" % (x, y))
            continue
        hits = land_hits(gzip.decompress(row[0]), 3, x, y, lon, lat)
        if hits is not None and (hits > 0) != land:
            fault("%s (%g, %g) is %s" % (name, lon, lat, "sea" if land else "land"))

    try:
        with open(os.path.join(styles, "basemap", "basemap.json"), encoding="utf-8") as f:
            tileset = json.load(f)
        if tileset.get("tiles") != ["asset://styles/basemap/{z}/{x}/{y}.pbf"] or tileset.get("maxzoom") != 6:
            fault("basemap.json names the tiles %s up to zoom %s" % (tileset.get("tiles"), tileset.get("maxzoom")))
        if "land" not in [l.get("id") for l in tileset.get("vector_layers", [])]:
            fault("basemap.json does not name the layer land")
    except (OSError, ValueError) as e:
        fault("basemap.json unreadable (%s)" % e)
    for name in ("nautical-v6.json", "nautical-v6-dusk.json"):
        with open(os.path.join(styles, "plain", name), encoding="utf-8") as f:
            source = json.load(f)["sources"].get("basemap", {})
        if source.get("url") != "asset://styles/basemap/basemap.json":
            fault("%s: basemap source url %s" % (name, source.get("url")))
    print("%d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
