#!/bin/sh
# Builds the demo chart: the synthetic harbour of make_demo_geojson.py as
# vector tiles (extent 8192, zooms 8 to 16) in the vector chart store's
# layout (table "dodiradod": z, x, y, tiledata; rows counted from the north;
# tiles gzip'd), plus the chart index entry that names its grid cell.
#
#     tools/demo_chart/make_demo_chart.sh [OUTDIR [STYLESDIR]]
#
# OUTDIR defaults to assets/charts: dodiradod.db and mymaps.txt there are
# what a first start copies into the storage root. STYLESDIR (default
# assets/styles) receives the chart source's description dodiradod.json.
# Tiles and description are scrambled with the built-in source's keys. Needs gdal-bin (ogr2ogr),
# sqlite3 and python3.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/assets/charts}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

for tool in ogr2ogr sqlite3 python3; do
    command -v "$tool" >/dev/null || { echo "make_demo_chart.sh: $tool is missing" >&2; exit 1; }
done

python3 "$here/make_demo_geojson.py" "$work/geojson"
for f in "$work"/geojson/*.geojson; do
    name=$(basename "$f" .geojson)
    ogr2ogr -f GPKG -update -append "$work/demo.gpkg" "$f" -nln "$name"
done
ogr2ogr -f MVT "$work/demo.mbtiles" "$work/demo.gpkg" \
    -dsco FORMAT=MBTILES -dsco MINZOOM=8 -dsco MAXZOOM=16 -dsco EXTENT=8192 \
    -dsco NAME=demo -dsco MAX_SIZE=2000000 -dsco MAX_FEATURES=1000000

# The download grid cell of the harbour at zoom 7 ("z_x_y"): the chart's
# key is "DEMO_<cell>", in its index entry and as the owner of its tiles.
cell=$(python3 -c '
import math
lon, lat, z = 10.30, 54.50, 7
n = 1 << z
x = int((lon + 180.0) / 360.0 * n)
y = int((1.0 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2.0 * n)
print("%d_%d_%d" % (z, x, y))')

mkdir -p "$out"
rm -f "$out/dodiradod.db.tmp"
sqlite3 "$out/dodiradod.db.tmp" <<SQL
attach '$work/demo.mbtiles' as pkg;
create table dodiradod (z integer, x integer, y integer, tiledata blob);
create unique index dodiradod_index on dodiradod (z, x, y);
insert into dodiradod select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row, tile_data
  from pkg.tiles order by zoom_level, tile_column, tile_row;
-- Every tile is the demo chart's, as a chart copy records it: no other
-- chart's copy replaces them once the first start has put them in.
alter table dodiradod add column "owner" integer;
create table "dodiradod_charts" (id integer primary key, chart text not null unique);
insert into "dodiradod_charts" (chart) values ('DEMO_$cell');
update dodiradod set "owner" = (select id from "dodiradod_charts");
SQL
# The built-in chart source reads its tiles with the tile key: each tile is
# unpacked, scrambled and packed again (gzip without a time stamp).
PYTHONPATH=$here python3 - "$out/dodiradod.db.tmp" <<'PY'
import gzip, sqlite3, sys
import chart_keys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("select z, x, y, tiledata from dodiradod").fetchall()
for z, x, y, data in rows:
    raw = gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data
    packed = gzip.compress(chart_keys.xor(raw, chart_keys.TILE_KEY), mtime=0)
    db.execute("update dodiradod set tiledata = ? where z = ? and x = ? and y = ?", (packed, z, x, y))
db.commit()
db.execute("vacuum")
PY
mv "$out/dodiradod.db.tmp" "$out/dodiradod.db"

# The chart source's description, scrambled with the description key, in
# the styles folder where the style's "charts" source names it.
styles=${2:-$root/assets/styles}
cat > "$work/dodiradod.json" <<JSON
{"tilejson": "2.2.0", "name": "dodiradod", "scheme": "xyz",
 "tiles": ["mapsvc://charts/dodiradod/{z}/{x}/{y}.pbf"],
 "minzoom": 0, "maxzoom": 16, "center": [10.30, 54.50, 12]}
JSON
python3 "$here/chart_keys.py" description "$work/dodiradod.json" "$styles/dodiradod.json"

# The chart index entry, in the index file's exact layout.
printf '<table><entry  key="DEMO_%s"  value=""  ><![CDATA[%s]]></entry></table>' "$cell" "$cell" > "$out/mymaps.txt.tmp"
mv "$out/mymaps.txt.tmp" "$out/mymaps.txt"
echo "make_demo_chart.sh: $(sqlite3 "$out/dodiradod.db" 'select count(*) from dodiradod') tiles, cell $cell, in $out"
