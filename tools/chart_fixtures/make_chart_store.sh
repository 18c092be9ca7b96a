#!/bin/sh
# Regenerates tests/data/render/chart_store.db, a chart tile store of the
# synthetic chart of make_chart_fixture.py: GDAL's MVT writer makes the tiles
# (zooms 0 to 3, extent 8192, gzip'd) as an MBTiles package, and sqlite3 copies
# them into a table named after the source key "scenechart" with columns
# z/x/y/tiledata and rows counted from the north, as the file source keeps a
# store. The output is committed, so the tests need neither tool.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/tests/data/render/chart_store.db"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/chart_gpkg.sh"
make_chart_gpkg "$work"
ogr2ogr -f MVT "$work/chart.mbtiles" "$work/chart.gpkg" -dsco FORMAT=MBTILES -dsco MINZOOM=0 -dsco MAXZOOM=3 \
    -dsco EXTENT=8192 -dsco MAX_SIZE=10000000 -dsco MAX_FEATURES=1000000 -dsco SIMPLIFICATION=0
rm -f "$out"
sqlite3 "$out" <<SQL
attach '$work/chart.mbtiles' as pkg;
create table scenechart (z integer, x integer, y integer, tiledata blob);
create unique index scenechart_index on scenechart (z, x, y);
insert into scenechart select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row, tile_data
  from pkg.tiles order by zoom_level, tile_column, tile_row;
SQL
echo "chart store written to $out"
