#!/bin/sh
# Regenerates the vector tiles under tests/data/tiledata/ with GDAL's MVT
# writer (gdal-bin) from the GeoJSON files here; the dense tile's GeoJSON is
# made by python3 with a fixed seed. The output is committed, so the tests
# never need these tools.
#
#   charts_4096.mvt  layers "marks" and "areas" at zoom 0, extent 4096
#   charts_8192.mvt  the same at extent 8192
#   dense.mvt        5,000 features (points, lines, polygons) in one tile
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/tests/data/tiledata"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

ogr2ogr -f GPKG "$work/charts.gpkg" "$here/marks.geojson" -nln marks
ogr2ogr -update -f GPKG "$work/charts.gpkg" "$here/areas.geojson" -nln areas

tile() { # extent, input, output
    rm -rf "$work/tiles"
    ogr2ogr -f MVT "$work/tiles" "$2" -dsco MINZOOM=0 -dsco MAXZOOM=0 -dsco COMPRESS=NO \
        -dsco EXTENT="$1" -dsco MAX_SIZE=10000000 -dsco MAX_FEATURES=1000000 -dsco SIMPLIFICATION=0
    cp "$work/tiles/0/0/0.pbf" "$3"
}

tile 4096 "$work/charts.gpkg" "$out/charts_4096.mvt"
tile 8192 "$work/charts.gpkg" "$out/charts_8192.mvt"

python3 - "$work/dense.geojson" <<'PY'
import json, random, sys
random.seed(19)
features = []
def pt():
    return [round(random.uniform(-170, 170), 5), round(random.uniform(-80, 80), 5)]
for i in range(5000):
    kind = i % 5
    props = {"name": "f%d" % i, "rank": i, "depth": round(random.uniform(0, 200), 2), "lit": i % 2 == 0}
    if kind < 3:
        geom = {"type": "Point", "coordinates": pt()}
    elif kind == 3:
        geom = {"type": "LineString", "coordinates": [pt() for _ in range(4)]}
    else:
        x, y = pt()
        d = random.uniform(0.5, 3)
        geom = {"type": "Polygon", "coordinates": [[[x, y], [x + d, y], [x + d, y + d], [x, y + d], [x, y]]]}
    features.append({"type": "Feature", "properties": props, "geometry": geom})
json.dump({"type": "FeatureCollection", "features": features}, open(sys.argv[1], "w"))
PY
ogr2ogr -f GPKG "$work/dense.gpkg" "$work/dense.geojson" -nln soundings
tile 4096 "$work/dense.gpkg" "$out/dense.mvt"
