#!/bin/sh
# Builds the world tide and current station database shipped in assets/tides
# from the public data package @neaps/tide-database: its station file is
# read by tcdb.py; the package's own reader is run only to check that
# tcdb.py reads every field it uses the same way (reader_check.py).
#
#     tools/tidedb_world/build_tidedb_world.sh TIDEDB_BUILD [ASSETSDIR]
#
# TIDEDB_BUILD is the tidedb_build program of this tree (build/tools/
# tidedb_build/tidedb_build); ASSETSDIR defaults to assets/tides. Needs npm
# and python3: without npm it runs scripts/install-deps.sh with
# QOV_TIDEDB_TOOLS=1, the only case in which that installs npm. The package
# version is pinned below: a new version is a deliberate change, checked by
# tests/tools/tidedb_world.
set -eu

VERSION=0.10.20260924
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: build_tidedb_world.sh TIDEDB_BUILD [ASSETSDIR]" >&2; exit 2; }
tidedb_build=$1
assets=${2:-$root/assets/tides}
command -v npm >/dev/null || QOV_TIDEDB_TOOLS=1 "$root/scripts/install-deps.sh"
for tool in npm node python3; do
    command -v "$tool" >/dev/null || { echo "build_tidedb_world.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$tidedb_build" ] || { echo "build_tidedb_world.sh: $tidedb_build is not a program" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Installed with its dependencies (without running any install script), so
# that its own reader can be run for the check below.
echo '{"private": true}' >"$work/package.json"
(cd "$work" && npm install --silent --no-audit --no-fund --ignore-scripts \
    "@neaps/tide-database@$VERSION" >/dev/null)
ln -s node_modules/@neaps/tide-database "$work/package"
tcdb="$work/package/dist/generated/neaps.tcdb"
# Every field the converter reads, read by tcdb.py and by the package's own
# reader: any difference stops the build.
node "$here/package_reader.mjs" "$work/package" >"$work/package_reader.jsonl"
python3 "$here/reader_check.py" "$tcdb" "$work/package_reader.jsonl" >"$work/reader_check.json" ||
    { cat "$work/reader_check.json" >&2; echo "build_tidedb_world.sh: tcdb.py and the package's reader differ" >&2; exit 1; }
python3 "$here/convert.py" "$tcdb" "$work/out"
mkdir -p "$work/out/qovweather"
"$tidedb_build" "$work/out/stations.json" "$work/out/qovweather/qovweather3.db"
python3 "$here/package.py" "$work/out" "$work/package" "$assets"
cp "$work/out/left_out.json" "$assets/left_out.json"
cp "$work/out/subordinate_twins.json" "$root/tests/data/tidedb_world/subordinate_twins.json"
# The reader and the result against the package's values of a few stations.
python3 "$root/tests/tools/tidedb_world/check_tidedb_world.py" "$assets" \
    "$root/tests/data/tidedb_world/package_stations.json" "$here" \
    --tide-report "$(dirname "$tidedb_build")/tide_report" --tidedb-build "$tidedb_build" \
    "$tcdb"
ls -l "$assets"
