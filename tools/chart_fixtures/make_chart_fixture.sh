#!/bin/sh
# Regenerates tests/data/tiledata/chart_z0.mvt, the synthetic chart tile of
# make_chart_fixture.py, with GDAL's MVT writer (gdal-bin) at zoom 0 and
# extent 8192. The output is committed, so the tests need neither tool.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/tests/data/tiledata"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/chart_gpkg.sh"
make_chart_gpkg "$work"
ogr2ogr -f MVT "$work/tiles" "$work/chart.gpkg" -dsco MINZOOM=0 -dsco MAXZOOM=0 -dsco COMPRESS=NO \
    -dsco EXTENT=8192 -dsco MAX_SIZE=10000000 -dsco MAX_FEATURES=1000000 -dsco SIMPLIFICATION=0
cp "$work/tiles/0/0/0.pbf" "$out/chart_z0.mvt"
