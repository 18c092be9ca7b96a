#!/bin/sh
# Builds the built-in world base map from the GSHHG shorelines (Debian's
# gmt-gshhg-low, the low resolution of about 5 km: a vertex every few
# pixels at the base map's top zoom, 6, in about 2.4 MB of tiles): the land
# polygons with their lakes as holes (layer "land") and the shore lines
# (layer "coastline"; the land's edges along the date line and the Mercator
# limit are no shore and are never drawn), as vector tiles (extent 8192,
# zooms 0 to 6) in the vector tile store's layout (table "basemap": z, x, y,
# tiledata; rows counted from the north; tiles gzip'd, not scrambled), and
# the same tiles as asset files Z/X/Y.pbf (plain, an empty file for a tile
# without land), which the source's description names: asset tiles are read
# straight from the assets folder whatever the source's loading mode, and
# the application loads the built-in base map network-only, which reads no
# store. The description, styles/basemap/basemap.json, is written by
# tools/assets/make_sources.py. Land and lakes under 50 km2 are left out.
#
#     tools/basemap/make_basemap.sh [STOREDIR [TILEDIR]]
#
# STOREDIR (default assets/charts) receives basemap.db, TILEDIR (default
# assets/styles/basemap) the tile files. Needs gmt with gmt-gshhg-low,
# gdal-bin (ogr2ogr), sqlite3 and python3. Takes about half a minute; the
# output is committed.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/assets/charts}
tiles=${2:-$root/assets/styles/basemap}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

for tool in gmt ogr2ogr sqlite3 python3; do
    command -v "$tool" >/dev/null || { echo "make_basemap.sh: $tool is missing" >&2; exit 1; }
done

# The shorelines of land (level 1) and lakes (level 2), piece by piece,
# joined into polygons again; then made valid (a few shorelines touch
# themselves) and clipped to the Mercator limit.
(cd "$work" && gmt coast -R-180/180/-90/90 -Dl -M -W -A50/1/1 > level1.txt &&
    gmt coast -R-180/180/-90/90 -Dl -M -W -A50/2/2 > level2.txt)
python3 "$here/gshhg_polygons.py" "$work/level1.txt" "$work/level2.txt" "$work/land.geojson" \
    "$work/coast.geojson"
ogr2ogr -f GPKG "$work/valid.gpkg" "$work/land.geojson" -nln land -nlt MULTIPOLYGON -makevalid 2>/dev/null
limit="-180 -85.0511 180 85.0511"
# shellcheck disable=SC2086
ogr2ogr -f GPKG "$work/land.gpkg" "$work/valid.gpkg" -nln land -nlt MULTIPOLYGON -clipsrc $limit \
    -dialect OGRSQL -sql "SELECT * FROM land WHERE OGR_GEOMETRY='MULTIPOLYGON' OR OGR_GEOMETRY='POLYGON'"
# shellcheck disable=SC2086
ogr2ogr -f GPKG -update "$work/land.gpkg" "$work/coast.geojson" -nln coastline -nlt MULTILINESTRING \
    -clipsrc $limit

# Geometry simplified to three quarters of a pixel at each zoom.
ogr2ogr -f MVT "$work/basemap.mbtiles" "$work/land.gpkg" \
    -dsco FORMAT=MBTILES -dsco MINZOOM=0 -dsco MAXZOOM=6 -dsco EXTENT=8192 -dsco SIMPLIFICATION=12 \
    -dsco NAME=basemap -dsco MAX_SIZE=2000000 -dsco MAX_FEATURES=1000000

# The writer also makes tiles for the buffer beyond the world's edge; the
# store keeps only the tiles of the world.
mkdir -p "$out"
rm -f "$out/basemap.db.tmp"
sqlite3 "$out/basemap.db.tmp" <<SQL
attach '$work/basemap.mbtiles' as pkg;
create table basemap (z integer, x integer, y integer, tiledata blob);
create unique index basemap_index on basemap (z, x, y);
insert into basemap select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row, tile_data
  from pkg.tiles
  where tile_column >= 0 and tile_column < (1 << zoom_level)
    and tile_row >= 0 and tile_row < (1 << zoom_level)
  order by zoom_level, tile_column, tile_row;
SQL
# Tiles packed again as gzip without a time stamp, so that the same land
# gives the same bytes.
python3 - "$out/basemap.db.tmp" <<'PY'
import gzip, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("select z, x, y, tiledata from basemap").fetchall()
for z, x, y, data in rows:
    raw = gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data
    db.execute("update basemap set tiledata = ? where z = ? and x = ? and y = ?",
               (gzip.compress(raw, mtime=0), z, x, y))
db.commit()
db.execute("vacuum")
PY
mv "$out/basemap.db.tmp" "$out/basemap.db"

# The tile files, every tile of zooms 0 to 6.
python3 - "$out/basemap.db" "$tiles" <<'PY'
import gzip, os, shutil, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
stored = {(z, x, y): gzip.decompress(d) for z, x, y, d in db.execute("select z, x, y, tiledata from basemap")}
top = sys.argv[2]
for z in range(7):
    shutil.rmtree(os.path.join(top, str(z)), ignore_errors=True)
    for x in range(1 << z):
        folder = os.path.join(top, str(z), str(x))
        os.makedirs(folder)
        for y in range(1 << z):
            with open(os.path.join(folder, "%d.pbf" % y), "wb") as f:
                f.write(stored.get((z, x, y), b""))
PY
echo "make_basemap.sh: $(sqlite3 "$out/basemap.db" 'select count(*) from basemap') tiles in $out/basemap.db"
