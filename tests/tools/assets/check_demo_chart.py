#!/usr/bin/env python3
"""Checks the demo chart store against the store layout and the chart
attribute schema, reading its tiles back with GDAL's own vector-tile reader
(ogrinfo) rather than ours:

- the table "dodiradod" with z, x, y, tiledata, owner and a unique index,
  every tile owned by the demo chart (the table "dodiradod_charts" names
  it by its key, as a chart copy records it);
- tiles at zooms 10, 13 and 16 over the harbour, gzip'd vector tiles
  scrambled with the chart source's tile key, whose layers and classes are
  those the styles address, a tide station (station type TN) with its id
  and name among them;
- the chart source's description, scrambled with the description key, is
  a tileset with tile URLs;
- every object class of the chart has a long name in styles/s57types.txt;
- the index file names the chart's grid cell in the index file's layout.

    check_demo_chart.py CHARTS_DIR STYLES_DIR DEMO_TOOLS_DIR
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

HARBOUR = (10.30, 54.50)
STATION_CLASSES = {"TN": "TIDESTN", "TH": "TIDESTN", "TS": "TIDESTN",
                   "CN": "CURRSTN", "CH": "CURRSTN", "CS": "CURRSTN", "AN": "ACTISTN"}
STATION_TEXTS = set()  # station keys seen with a value
faults = []


def fault(text):
    faults.append(text)
    print("FAULT: " + text)


def tile_of(lon, lat, z):
    n = 1 << z
    x = int((lon + 180.0) / 360.0 * n)
    y = int((1.0 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2.0 * n)
    return x, y


def ogr_layers(tile_bytes, z, x, y):
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, str(z), str(x))
        os.makedirs(folder)
        path = os.path.join(folder, "%d.pbf" % y)
        with open(path, "wb") as f:
            f.write(tile_bytes)
        run = subprocess.run(["ogrinfo", "-ro", "-al", "-oo", "EXTENT=8192", path],
                             capture_output=True, text=True)
        if run.returncode != 0:
            fault("z%d tile: ogrinfo failed: %s" % (z, run.stderr.strip()))
            return {}
        layers = {}
        current = None
        for line in run.stdout.splitlines():
            m = re.match(r"Layer name: (\S+)", line)
            if m:
                current = layers.setdefault(m.group(1), set())
            m = re.match(r"\s+type \(String\) = (\S+)", line)
            if m and current is not None:
                current.add(m.group(1))
            # a station's class is its station type (TN a tide station)
            m = re.match(r"\s+tstntype \(String\) = (\S+)", line)
            if m and current is not None:
                current.add(STATION_CLASSES.get(m.group(1), m.group(1)))
            m = re.match(r"\s+(tstnid|tstnname) \(String\) = (.+)", line)
            if m:
                STATION_TEXTS.add(m.group(1))
        return layers


def main():
    if len(sys.argv) != 4:
        sys.stderr.write("usage: check_demo_chart.py CHARTS_DIR STYLES_DIR DEMO_TOOLS_DIR\n")
        return 2
    charts, styles = sys.argv[1], sys.argv[2]
    sys.path.insert(0, sys.argv[3])
    import chart_keys
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(charts, "dodiradod.db"), uri=True)
    columns = [r[1] for r in db.execute("pragma table_info(dodiradod)")]
    if columns != ["z", "x", "y", "tiledata", "owner"]:
        fault("table dodiradod has columns %s" % columns)
    unique = [r for r in db.execute("pragma index_list(dodiradod)") if r[2]]
    if not unique:
        fault("table dodiradod has no unique index")

    expected = {
        10: {"layer_depare": {"DEPARE", "DRGARE"}, "layer_lndare": {"LNDARE"}},
        13: {"layer_depare": {"DEPARE", "DRGARE"}, "layer_depcnt": {"DEPCNT"}, "layer_boylat": {"BOYLAT"},
             "layer_lights": {"LIGHTS"}, "layer_coalne": {"COALNE"}, "layer_tidestn": {"TIDESTN"}},
        16: {"layer_depare": {"DEPARE"}},
    }
    with open(os.path.join(styles, "s57types.txt"), encoding="latin-1") as f:
        lines = f.read().split("\n")
    n = len(lines[0].split(","))
    names = {lines[i]: lines[i + 1] for i in range(1, len(lines) - n + 1, n) if n >= 2}
    seen = set()
    for z, wanted in sorted(expected.items()):
        x, y = tile_of(HARBOUR[0], HARBOUR[1] + (0.03 if z < 16 else 0.0), z)
        row = db.execute("select tiledata from dodiradod where z = ? and x = ? and y = ?", (z, x, y)).fetchone()
        if row is None:
            fault("no tile %d/%d/%d over the harbour" % (z, x, y))
            continue
        data = row[0]
        if data[:2] != b"\x1f\x8b":
            fault("tile %d/%d/%d is not gzip'd" % (z, x, y))
            continue
        layers = ogr_layers(chart_keys.xor(gzip.decompress(data), chart_keys.TILE_KEY), z, x, y)
        for classes in layers.values():
            seen |= classes
        for layer, classes in wanted.items():
            if layer not in layers:
                fault("tile %d/%d/%d lacks %s (has %s)" % (z, x, y, layer, sorted(layers)))
            elif not classes <= layers[layer]:
                fault("tile %d/%d/%d %s has classes %s" % (z, x, y, layer, sorted(layers[layer])))

    if STATION_TEXTS != {"tstnid", "tstnname"}:
        fault("the tide station lacks an id or a name (has %s)" % sorted(STATION_TEXTS))
    for cls in sorted(seen - set(STATION_CLASSES.values())):
        if not names.get(cls):
            fault("class %s has no name in s57types.txt" % cls)
    if len(seen) < 8:
        fault("only %d classes seen in the tiles" % len(seen))

    try:
        with open(os.path.join(styles, "dodiradod.json"), "rb") as f:
            tileset = json.loads(chart_keys.xor(f.read(), chart_keys.DESCRIPTION_KEY))
        if not isinstance(tileset.get("tiles"), list) or not tileset["tiles"]:
            fault("dodiradod.json has no tiles")
    except (OSError, ValueError) as e:
        fault("dodiradod.json does not unscramble to JSON (%s)" % e)

    with open(os.path.join(charts, "mymaps.txt"), encoding="utf-8") as f:
        index = f.read()
    cx, cy = tile_of(HARBOUR[0], HARBOUR[1], 7)
    cell = "7_%d_%d" % (cx, cy)
    want = '<table><entry  key="DEMO_%s"  value=""  ><![CDATA[%s]]></entry></table>' % (cell, cell)
    if index != want:
        fault("mymaps.txt is %r, not %r" % (index, want))
    try:
        owners = db.execute("select c.chart, count(*) from dodiradod t left join dodiradod_charts c "
                            "on c.id = t.owner group by c.chart").fetchall()
    except sqlite3.Error as e:
        owners = [("<%s>" % e, 0)]
    if len(owners) != 1 or owners[0][0] != "DEMO_" + cell:
        fault("the tiles' owners are %s, not the demo chart DEMO_%s alone" % (owners, cell))
    print("%d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
