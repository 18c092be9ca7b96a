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

# Refused arguments name the argument and the value, and exit 2.
refused() { # expected-message, then the arguments
    msg="$1"; shift
    set +e
    "$report" "$@" > /dev/null 2> "$work/arg_err.txt"
    rc=$?
    set -e
    if [ "$rc" -ne 2 ]; then echo "exit $rc for: $*"; exit 1; fi
    if ! grep -qF -- "$msg" "$work/arg_err.txt"; then echo "no '$msg' for: $*"; cat "$work/arg_err.txt"; exit 1; fi
    grep -q "^usage: tide_report" "$work/arg_err.txt"
}
ok="--db $db --station BREST --from 2024-03-25T00:00:00Z"
refused "tide_report: --days: expected a whole number of days from 1 to 3660, got 'abc'" $ok --days abc
refused "tide_report: --days: expected a whole number of days from 1 to 3660, got '0'" $ok --days 0
refused "tide_report: --days: expected a whole number of days from 1 to 3660, got '-3'" $ok --days -3
refused "tide_report: --days: expected a whole number of days from 1 to 3660, got '7x'" $ok --days 7x
refused "tide_report: --days: expected a whole number of days from 1 to 3660, got '99999999999999999999'" $ok --days 99999999999999999999
refused "tide_report: --days: expected a whole number of days from 1 to 3660, got ''" $ok --days ""
refused "tide_report: --from: expected an ISO 8601 time such as 2024-03-25T00:00:00Z, got 'yesterday'" --db "$db" --station BREST --from yesterday --days 1
refused "tide_report: --units: expected m or ft, got 'yd'" $ok --days 1 --units yd
refused "tide_report: unknown argument '--colour'" $ok --days 1 --colour red
refused "tide_report: --days: a value is missing" $ok --days
refused "tide_report: --days is missing" $ok
refused "tide_report: --station is missing" --db "$db" --from 2024-03-25T00:00:00Z --days 1
refused "tide_report: unknown argument '\x1b[31m'" $ok --days 1 "$(printf '\033[31m')" x

# Database errors carry SQLite's own text.
printf 'this is not a database, only some text that is long enough to look like a header\n' > "$work/text.db"
if "$report" --db "$work/text.db" --station BREST --from 2024-03-25T00:00:00Z --days 1 2> "$work/err3.txt"; then exit 1; fi
grep -q "file is not a database" "$work/err3.txt"
if "$report" --db "$work/none/x.db" --station BREST --from 2024-03-25T00:00:00Z --days 1 2> "$work/err4.txt"; then exit 1; fi
grep -q "unable to open database file" "$work/err4.txt"

# The builder refuses bad input with exit 1 and writes nothing.
for input in '{}' '{"stations":null}' '{"stations":{}}' '{"stations":"abc"}' \
             '{"stations":[{"id":"X","latitude":"north","longitude":0}]}'; do
    printf '%s' "$input" > "$work/bad2.json"
    set +e
    "$build" "$work/bad2.json" "$work/bad2.db" 2> "$work/err5.txt"
    rc=$?
    set -e
    if [ "$rc" -ne 1 ]; then echo "tidedb_build exit $rc for $input"; exit 1; fi
    grep -q "^tidedb_build: stations" "$work/err5.txt" || grep -q "^tidedb_build: station X: latitude" "$work/err5.txt"
    [ ! -e "$work/bad2.db" ] && [ ! -e "$work/bad2.db.tmp" ]
done
echo ok
