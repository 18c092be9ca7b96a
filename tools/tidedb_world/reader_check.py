#!/usr/bin/env python3
"""Compares what tcdb.py reads from the package's station file with what the
package's own reader gives (package_reader.mjs), station by station: kind and
type, position, time zone, country, name, licence, the subordinate tide
offsets (time and height, high and low, fixed or ratio), the current
directions and mean, the four current time offsets and the speed ratios,
and the harmonic constants of the reference stations.

    reader_check.py TCDB READER_OUTPUT

READER_OUTPUT is the output of `node package_reader.mjs PACKAGE_DIR` (one
JSON object a line). Prints one JSON document: the stations compared, the
differences counted by field and the first of them; exits 1 on any
difference (a field read from the wrong place of the file), 2 on bad
arguments or input.
"""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tcdb  # noqa: E402


def f32(v):
    """A number as the 32-bit float the file stores it as; None stays None."""
    return None if v is None else struct.unpack("<f", struct.pack("<f", v))[0]


def fields_of(ours):
    """The values of a station as tcdb.py reads it, under the package's names."""
    out = {
        "kind": "current" if ours["current"] else "tide",
        "type": "subordinate" if ours["subordinate"] else "reference",
        "latitude": ours["latitude"], "longitude": ours["longitude"],
        "timezone": ours["timezone"], "country_code": ours["countryCode"], "name": ours["name"],
        "commercial_use": None if ours["license"] is None else ours["license"]["commercial"],
    }
    off = ours.get("tideOffsets")
    if off is not None:
        out.update({
            "offsets.reference": off["reference"],
            "offsets.time.high": off["timeHigh"], "offsets.time.low": off["timeLow"],
            "offsets.height.type": "fixed" if off["fixed"] else "ratio",
            "offsets.height.high": f32(off["heightHigh"]), "offsets.height.low": f32(off["heightLow"]),
        })
    cur = ours.get("currentData")
    if cur is not None and ours["current"]:
        out.update({"current.flood_direction": f32(cur["floodDir"]), "current.ebb_direction": f32(cur["ebbDir"]),
                    "current.mean_flow": f32(cur["mean"])})
        co = cur.get("offsets")
        if co is not None:
            out.update({
                "current.offsets.reference": co["reference"],
                "current.offsets.slack_before_flood": co["floodBegins"],
                "current.offsets.flood_time": co["maxFlood"],
                "current.offsets.slack_before_ebb": co["ebbBegins"],
                "current.offsets.ebb_time": co["maxEbb"],
                "current.offsets.flood_speed_ratio": f32(co["ratioFlood"]),
                "current.offsets.ebb_speed_ratio": f32(co["ratioEbb"]),
            })
    if not ours["subordinate"]:
        out["harmonic_constituents"] = [[n, f32(a), f32(p)] for n, a, p in ours["harmonics"]]
    return out


def fields_of_package(theirs):
    """The same values as the package's own reader gives them."""
    out = {k: theirs[k] for k in ("kind", "type", "latitude", "longitude", "timezone", "country_code", "name",
                                  "commercial_use")}
    off = theirs.get("offsets")
    if off is not None:
        out.update({
            "offsets.reference": off["reference"],
            "offsets.time.high": off["time"]["high"], "offsets.time.low": off["time"]["low"],
            "offsets.height.type": off["height"]["type"],
            "offsets.height.high": f32(off["height"]["high"]), "offsets.height.low": f32(off["height"]["low"]),
        })
    cur = theirs.get("current")
    if cur is not None:
        # A current without a mean flow has none: 0 knots.
        mean = cur.get("mean_flow")
        out.update({"current.flood_direction": f32(cur.get("flood_direction")),
                    "current.ebb_direction": f32(cur.get("ebb_direction")),
                    "current.mean_flow": f32(0.0 if mean is None else mean)})
        co = cur.get("offsets")
        if co is not None:
            out["current.offsets.reference"] = co["reference"]
            for k in ("slack_before_flood", "flood_time", "slack_before_ebb", "ebb_time"):
                out["current.offsets." + k] = co.get(k)
            for k in ("flood_speed_ratio", "ebb_speed_ratio"):
                out["current.offsets." + k] = f32(co.get(k))
    if "harmonic_constituents" in theirs:
        out["harmonic_constituents"] = [[n, f32(a), f32(p)] for n, a, p in theirs["harmonic_constituents"]]
    return out


def compare(ours_by_id, package_lines):
    """(stations compared, {field: count of differences}, [first differences])."""
    counts, first, seen = {}, [], set()

    def differ(sid, field, got, want):
        counts[field] = counts.get(field, 0) + 1
        if len(first) < 20:
            first.append({"station": sid, "field": field, "tcdb.py": got, "package": want})

    for line in package_lines:
        if not line.strip():
            continue
        theirs = json.loads(line)
        sid = theirs["id"]
        seen.add(sid)
        ours = ours_by_id.get(sid)
        if ours is None:
            differ(sid, "id", None, sid)
            continue
        want, got = fields_of_package(theirs), fields_of(ours)
        for field in sorted(set(want) | set(got)):
            if got.get(field) != want.get(field):
                differ(sid, field, got.get(field), want.get(field))
    for sid in sorted(set(ours_by_id) - seen):
        differ(sid, "id", sid, None)
    return len(seen), counts, first


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: reader_check.py TCDB READER_OUTPUT\n")
        return 2
    try:
        with open(argv[1], "rb") as f:
            db = tcdb.Database(f.read())
        with open(argv[2], encoding="utf-8") as f:
            lines = f.read().splitlines()
        ours = {s["id"]: s for s in db.stations()}
        n, counts, first = compare(ours, lines)
    except (OSError, ValueError, KeyError) as e:
        sys.stderr.write("reader_check.py: %s\n" % e)
        return 2
    print(json.dumps({"stations": n, "differences": counts, "first": first}, indent=1, ensure_ascii=False))
    return 1 if counts or n == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
