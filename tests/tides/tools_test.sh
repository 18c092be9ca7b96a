#!/bin/sh
# Builds a tide database from a JSON file with a real-world station and
# prints the week's highs and lows with tide_report; checks a refused input.
# Arguments: tidedb_build tide_report data-folder work-folder
set -eu
build="$1"; report="$2"; data="$3"; work="$4"
mkdir -p "$work"
db="$work/brest.db"
"$build" "$data/brest.json" "$db"
out="$work/brest_week.json"
"$report" --db "$db" --station BREST --from 2024-03-25T00:00:00Z --days 7 > "$out"
highs=$(grep -c '"kind": "high"' "$out")
lows=$(grep -c '"kind": "low"' "$out")
echo "highs: $highs lows: $lows"
[ "$highs" -ge 13 ] && [ "$highs" -le 15 ] && [ "$lows" -ge 13 ] && [ "$lows" -le 15 ]
grep -q '"name": "Brest"' "$out"
# The first high water of 25 March 2024 at Brest falls in the early morning (UTC).
grep -q '"time": "2024-03-25T05:' "$out"
# An unknown station and an unknown constituent are refused with a message.
if "$report" --db "$db" --station NOSUCH --from 2024-03-25T00:00:00Z --days 1 2> "$work/err.txt"; then exit 1; fi
grep -q "Could not find station NOSUCH in stations table" "$work/err.txt"
echo '{"stations": [{"id": "X", "units": "meters", "constituents": [{"name": "ZZ9", "amplitude": 1, "phase": 0}]}]}' > "$work/bad.json"
if "$build" "$work/bad.json" "$work/bad.db" 2> "$work/err2.txt"; then exit 1; fi
grep -q "unknown constituent ZZ9" "$work/err2.txt"
[ ! -e "$work/bad.db" ]
echo ok
