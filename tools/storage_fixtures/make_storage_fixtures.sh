#!/bin/sh
# Regenerates the storage test fixtures under tests/data/storage/ from
# chart_features.geojson. Needs gdal-bin (ogr2ogr), sqlite3 and python3.
# The output is committed, so the tests never need these tools.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/tests/data/storage"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Scrambling key of the "keyed" fixtures; the tests use the same bytes.
KEY_HEX=5ac317e2

rm -rf "$out/mvt_plain" "$out/folder_cache"
rm -f "$out"/*.db
mkdir -p "$out"

# Vector tiles, zoom 0 to 8: a z/x/y tree of plain tiles (the reference
# bytes), the same tree gzip'd as the weather folder cache holds it, and a
# single-file package (rows counted from the south, tiles gzip'd).
ogr2ogr -f MVT "$out/mvt_plain" "$here/chart_features.geojson" -nln seaarea \
    -dsco MINZOOM=0 -dsco MAXZOOM=8 -dsco COMPRESS=NO
mkdir -p "$out/folder_cache/qovweather_gz"
ogr2ogr -f MVT "$out/folder_cache/qovweather_gz/maps" "$here/chart_features.geojson" -nln seaarea \
    -dsco MINZOOM=0 -dsco MAXZOOM=8
rm -f "$out/mvt_plain/metadata.json" "$out/folder_cache/qovweather_gz/maps/metadata.json"
ogr2ogr -f MVT "$work/package.mbtiles" "$here/chart_features.geojson" -nln seaarea \
    -dsco MINZOOM=0 -dsco MAXZOOM=8

# A tile store as the file source keeps it: table named after the source
# key, columns z/x/y/tiledata, rows counted from the north.
sqlite3 "$out/store_xyz.db" <<SQL
attach '$work/package.mbtiles' as pkg;
create table qovcharts (z integer, x integer, y integer, tiledata blob);
create unique index qovcharts_index on qovcharts (z, x, y);
insert into qovcharts select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row, tile_data from pkg.tiles;
SQL

# A downloaded chart part with its own table and column names.
sqlite3 "$out/part_renamed.db" <<SQL
attach '$work/package.mbtiles' as pkg;
create table chart_part (lvl integer, col integer, rw integer, payload blob);
insert into chart_part select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row, tile_data from pkg.tiles;
SQL

# The same part with its tiles scrambled before compression, as a keyed
# source's server sends them.
cp "$out/part_renamed.db" "$out/part_keyed.db"
python3 - "$out/part_keyed.db" "$KEY_HEX" <<'PY'
import gzip, sqlite3, sys
key = bytes.fromhex(sys.argv[2])
db = sqlite3.connect(sys.argv[1])
rows = db.execute("select lvl, col, rw, payload from chart_part").fetchall()
for lvl, col, rw, payload in rows:
    raw = gzip.decompress(payload)
    scrambled = bytes(b ^ key[i % len(key)] for i, b in enumerate(raw))
    db.execute("update chart_part set payload = ? where lvl = ? and col = ? and rw = ?",
               (gzip.compress(scrambled, mtime=0), lvl, col, rw))
db.commit()
PY

# Broken parts: a file that is no database, and a table without the data column.
printf 'this is not a SQLite database\n' > "$out/not_a_database.db"
sqlite3 "$out/part_missing_column.db" <<SQL
attach '$work/package.mbtiles' as pkg;
create table chart_part (lvl integer, col integer, rw integer);
insert into chart_part select zoom_level, tile_column, (1 << zoom_level) - 1 - tile_row from pkg.tiles;
SQL

# Folder caches of the weather source: maps/z/x/y with the plain tiles (the
# gzip'd tree is above), and one tile whose gzip stream is damaged.
mkdir -p "$out/folder_cache/qovweather" "$out/folder_cache/qovweather_bad/maps/8/135"
cp -r "$out/mvt_plain" "$out/folder_cache/qovweather/maps"
python3 - "$out" <<'PY'
import gzip, os, sys
out = sys.argv[1]
cache = os.path.join(out, "folder_cache")
data = open(os.path.join(cache, "qovweather", "maps", "8", "135", "82.pbf"), "rb").read()
packed = gzip.compress(data, mtime=0)
damaged = packed[:10] + bytes(b ^ 0xff for b in packed[10:30]) + packed[30:]
open(os.path.join(cache, "qovweather_bad", "maps", "8", "135", "82.pbf"), "wb").write(damaged)
PY

echo "fixtures written to $out"
