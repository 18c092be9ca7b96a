#!/bin/sh
# Regenerates tests/data/charts/hostile_chart.db: a vector chart store in the
# built-in chart source's layout (table "dodiradod", rows counted from the
# north, tiles scrambled with the tile key and gzip'd, zooms 13 to 15) whose
# features carry the values a careless or hostile chart may hold: markup, a
# value of 30000 letters without a blank, heights spelled "nan" and "inf",
# control characters, an unknown class. They lie in open water at 54.45 N
# 10.23 E, beside a depth area that the tiles also hold. At 10.235 E a mark
# whose value opens a right-to-left override and never closes it lies in a
# dredged area named in Hebrew, each value followed by the program's words.
# Needs gdal-bin (ogr2ogr), sqlite3 and python3; the output is committed.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/tests/data/charts/hostile_chart.db"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

mkdir -p "$work/geojson"
python3 - "$work/geojson" <<'PY'
import json, os, sys

def point(lon, lat, **props):
    return {"type": "Feature", "geometry": {"type": "Point", "coordinates": [lon, lat]}, "properties": props}

lon, lat, d = 10.230, 54.450, 0.0006
layers = {
    "layer_depare": [{"type": "Feature", "properties": {"type": "DEPARE", "real0": 20.0, "real1": 50.0,
                                                       "color": "@c_DEPDW"},
                      "geometry": {"type": "Polygon", "coordinates": [[[10.22, 54.44], [10.24, 54.44],
                                                                       [10.24, 54.46], [10.22, 54.46],
                                                                       [10.22, 54.44]]]}}],
    "layer_hostile": [
        point(lon, lat, type="XYZARE", char0="<b>bold</b> <a href='x'>link</a> &amp; <img src=x>"),
        point(lon + d, lat, type="BOYLAT", int0=99, int1="2147483648", char0="A" * 30000),
        point(lon - d, lat, type="LIGHTS", ltxt1="Fl R 3s", real0="nan", ltxt2="9M", int0=0),
        point(lon, lat + d, type="LIGHTS", ltxt1="Q", real0="-inf", int0=0),
        point(lon, lat - d, type="BOYSPP", char0="line1\nline2\ttab\u0007bell"),
        point(lon + 0.005, lat, type="XYZARE", char0="Buoy\u202e 7", char1="north"),
    ],
    "layer_drgare": [{"type": "Feature", "properties": {"type": "DRGARE", "real0": 4.5,
                                                       "char0": "\u05de\u05e2\u05d2\u05df 7"},
                      "geometry": {"type": "Polygon", "coordinates": [[[10.234, 54.449], [10.236, 54.449],
                                                                       [10.236, 54.451], [10.234, 54.451],
                                                                       [10.234, 54.449]]]}}],
}
for name, features in layers.items():
    with open(os.path.join(sys.argv[1], name + ".geojson"), "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f)
PY
for f in "$work"/geojson/*.geojson; do
    ogr2ogr -f GPKG -update -append "$work/chart.gpkg" "$f" -nln "$(basename "$f" .geojson)"
done
ogr2ogr -f MVT "$work/chart.mbtiles" "$work/chart.gpkg" -dsco FORMAT=MBTILES -dsco MINZOOM=13 -dsco MAXZOOM=15 \
    -dsco EXTENT=8192 -dsco MAX_SIZE=2000000 -dsco MAX_FEATURES=1000000
mkdir -p "$(dirname "$out")"
rm -f "$out"
sqlite3 "$out" <<SQL
attach '$work/chart.mbtiles' as pkg;
create table dodiradod (z integer, x integer, y integer, tiledata blob);
create unique index dodiradod_index on dodiradod (z, x, y);
insert into dodiradod select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row, tile_data
  from pkg.tiles order by zoom_level, tile_column, tile_row;
SQL
PYTHONPATH="$root/tools/demo_chart" python3 - "$out" <<'PY'
import gzip, sqlite3, sys
import chart_keys
db = sqlite3.connect(sys.argv[1])
for z, x, y, data in db.execute("select z, x, y, tiledata from dodiradod").fetchall():
    raw = gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data
    packed = gzip.compress(chart_keys.xor(raw, chart_keys.TILE_KEY), mtime=0)
    db.execute("update dodiradod set tiledata = ? where z = ? and x = ? and y = ?", (packed, z, x, y))
db.commit()
db.execute("vacuum")
PY
echo "hostile chart written to $out ($(sqlite3 "$out" 'select count(*) from dodiradod') tiles)"
