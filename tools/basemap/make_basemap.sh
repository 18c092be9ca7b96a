#!/bin/sh
# Builds the built-in world base map from the GSHHG shorelines at their
# intermediate resolution (about 1 km; Debian's gmt-gshhg-low carries it
# beside the crude and low ones), about a pixel at the base map's top zoom,
# 6, which the map draws enlarged until the chart takes over at zoom 8: the
# land polygons with their lakes as holes (layer "land") and the shore lines
# (layer "coastline"; the land's edges along the date line and the Mercator
# limit are no shore and are never drawn), as vector tiles (extent 4096,
# zooms 0 to 6) in the vector tile store's layout (table "basemap": z, x, y,
# tiledata; rows counted from the north; tiles gzip'd, not scrambled), and
# the same tiles as asset files Z/X/Y.pbf (plain, an empty file for a tile
# without land), which the source's description names: asset tiles are read
# straight from the assets folder whatever the source's loading mode, and
# the application loads the built-in base map network-only, which reads no
# store. The description, styles/basemap/basemap.json, is written by
# tools/assets/make_sources.py. Each zoom holds the islands and lakes that
# cover a square pixel or more at it (at zoom 6 about 0.4 km2 at 60 N,
# 1.5 km2 at the equator); the store is about 5.4 MB, the tile files 5.6 MB.
#
#     tools/basemap/make_basemap.sh [STOREDIR [TILEDIR]]
#
# STOREDIR (default assets/charts) receives basemap.db, TILEDIR (default
# assets/styles/basemap) the tile files. Needs gmt with gmt-gshhg-low (only
# where the base map is made; the build and the tests need neither),
# gdal-bin (ogr2ogr with SpatiaLite), sqlite3 and python3. Takes about two
# minutes; the output is committed.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/assets/charts}
tiles=${2:-$root/assets/styles/basemap}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# GSHHG's intermediate resolution; the top zoom of the tiles; the smallest
# island or lake, in square pixels at the zoom it is drawn at.
resolution=i
maxzoom=6
min_pixels=1

for tool in gmt ogr2ogr sqlite3 python3; do
    command -v "$tool" >/dev/null || { echo "make_basemap.sh: $tool is missing" >&2; exit 1; }
done

# The shorelines of land (level 1) and lakes (level 2), piece by piece,
# joined into polygons again, each zoom with the islands and lakes that show
# at it. Each zoom's land is made valid (a few shorelines touch themselves),
# clipped to the Mercator limit, projected, simplified to three quarters of
# a pixel (half a pixel at the top zoom, which is drawn enlarged until the
# chart takes over), put on the grid of that zoom's tiles (extent 4096, an
# eighth of a pixel) and made valid again there: the tile writer would put
# it on that grid itself, and land that the grid leaves touching itself
# comes out with its lakes filled or is dropped (all of Europe at zoom 3).
(cd "$work" && gmt coast -R-180/180/-90/90 -D$resolution -M -W -A0/1/1 > level1.txt &&
    gmt coast -R-180/180/-90/90 -D$resolution -M -W -A0/2/2 > level2.txt)
python3 "$here/gshhg_polygons.py" "$work/level1.txt" "$work/level2.txt" $maxzoom $min_pixels "$work"
limit="-180 -85.0511 180 85.0511"
z=0
while [ $z -le $maxzoom ]; do
    pixels=0.75
    [ $z -lt $maxzoom ] || pixels=0.5
    grid=$(LC_ALL=C awk -v z=$z 'BEGIN { printf "%.9f", 40075016.685578488 / (2 ^ z * 4096) }')
    tolerance=$(LC_ALL=C awk -v g="$grid" -v p=$pixels 'BEGIN { printf "%.6f", g * 8 * p }')
    snap="SnapToGrid(SimplifyPreserveTopology(geom, $tolerance), -20037508.342789244, -20037508.342789244, $grid, $grid)"
    ogr2ogr -f GPKG "$work/valid.gpkg" "$work/land-$z.geojson" -nln land -nlt MULTIPOLYGON -makevalid 2>/dev/null
    # shellcheck disable=SC2086
    ogr2ogr -f GPKG "$work/clipped.gpkg" "$work/valid.gpkg" -nln land -nlt MULTIPOLYGON -clipsrc $limit \
        -dialect OGRSQL -sql "SELECT * FROM land WHERE OGR_GEOMETRY='MULTIPOLYGON' OR OGR_GEOMETRY='POLYGON'"
    ogr2ogr -f GPKG "$work/projected.gpkg" "$work/clipped.gpkg" -nln land -nlt MULTIPOLYGON -t_srs EPSG:3857 \
        -makevalid 2>/dev/null
    # shellcheck disable=SC2086
    ogr2ogr -f GPKG -update "$work/projected.gpkg" "$work/coast-$z.geojson" -nln coastline -nlt MULTILINESTRING \
        -clipsrc $limit -t_srs EPSG:3857
    ogr2ogr -f GPKG "$work/land-$z.gpkg" "$work/projected.gpkg" -nln land -nlt MULTIPOLYGON -makevalid \
        -dialect SQLite -sql "SELECT $snap AS geom FROM land" 2>/dev/null
    ogr2ogr -f GPKG -update "$work/land-$z.gpkg" "$work/projected.gpkg" -nln coastline -nlt MULTILINESTRING \
        -dialect SQLite -sql "SELECT $snap AS geom FROM coastline"
    ogr2ogr -f MVT "$work/basemap-$z.mbtiles" "$work/land-$z.gpkg" \
        -dsco FORMAT=MBTILES -dsco MINZOOM=$z -dsco MAXZOOM=$z -dsco EXTENT=4096 \
        -dsco NAME=basemap -dsco MAX_SIZE=2000000 -dsco MAX_FEATURES=1000000
    rm -f "$work/valid.gpkg" "$work/clipped.gpkg" "$work/projected.gpkg" "$work/land-$z.gpkg" \
        "$work/land-$z.geojson" "$work/coast-$z.geojson"
    z=$((z + 1))
done

# The writer also makes tiles for the buffer beyond the world's edge; the
# store keeps only the tiles of the world.
mkdir -p "$out"
rm -f "$out/basemap.db.tmp"
sqlite3 "$out/basemap.db.tmp" <<SQL
create table basemap (z integer, x integer, y integer, tiledata blob);
create unique index basemap_index on basemap (z, x, y);
SQL
z=0
while [ $z -le $maxzoom ]; do
    sqlite3 "$out/basemap.db.tmp" <<SQL
attach '$work/basemap-$z.mbtiles' as pkg;
insert into basemap select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row, tile_data
  from pkg.tiles
  where tile_column >= 0 and tile_column < (1 << zoom_level)
    and tile_row >= 0 and tile_row < (1 << zoom_level)
  order by zoom_level, tile_column, tile_row;
SQL
    z=$((z + 1))
done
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

# The tile files, every tile of every zoom.
python3 - "$out/basemap.db" "$tiles" $maxzoom <<'PY'
import gzip, os, shutil, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
stored = {(z, x, y): gzip.decompress(d) for z, x, y, d in db.execute("select z, x, y, tiledata from basemap")}
top = sys.argv[2]
for z in range(int(sys.argv[3]) + 1):
    shutil.rmtree(os.path.join(top, str(z)), ignore_errors=True)
    for x in range(1 << z):
        folder = os.path.join(top, str(z), str(x))
        os.makedirs(folder)
        for y in range(1 << z):
            with open(os.path.join(folder, "%d.pbf" % y), "wb") as f:
                f.write(stored.get((z, x, y), b""))
PY
echo "make_basemap.sh: $(sqlite3 "$out/basemap.db" 'select count(*) from basemap') tiles in $out/basemap.db"
