#!/bin/sh
# magvar prints one JSON object for a good call and names the bad argument otherwise.
set -u
prog=$1
cof=$2
fail=0
out=$("$prog" 50.37 -4.14 2025-01-01 --cof "$cof") || { echo "good call failed"; fail=1; }
echo "$out" | python3 -c 'import json,sys; d=json.load(sys.stdin); assert d["model"]=="WMM-2025" and -3<d["declination_deg"]<0 and d["expired"] is False, d' || fail=1
"$prog" 50.37 -4.14 2025.5 0.2 --cof "$cof" >/dev/null || { echo "decimal year failed"; fail=1; }
check() { # expected-text args...
    want=$1; shift
    err=$("$prog" "$@" 2>&1 >/dev/null); rc=$?
    if [ $rc -eq 0 ]; then echo "accepted: $*"; fail=1; fi
    case "$err" in *"$want"*) ;; *) echo "for '$*' expected '$want', got: $err"; fail=1;; esac
}
check "LAT: expected degrees" 91 0 2025 --cof "$cof"
check "LON: expected degrees" 0 abc 2025 --cof "$cof"
check "DATE: expected" 0 0 2025-02-30 --cof "$cof"
check "ALT_KM: expected" 0 0 2025 x --cof "$cof"
check "expected LAT LON DATE" 0 0
check "--cof: a file name is missing" 0 0 2025 --cof
check "cannot read" 0 0 2025 --cof /nonexistent/WMM.COF
exit $fail
