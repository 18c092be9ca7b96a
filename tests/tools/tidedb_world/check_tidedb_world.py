#!/usr/bin/env python3
"""The shipped world tide database against the package it was converted
from: a handful of stations of every kind (reference, subordinate with ratio
and with fixed heights, harmonic and subordinate current) in the committed
database hold the package's constants, datum offsets, subordinate offsets
and current directions; every station id maps to one station; the station
tiles carry every shipped station once per zoom, at its position; a station
whose licence forbids commercial use is not shipped.

    check_tidedb_world.py ASSETS_TIDES FIXTURE TOOLSDIR [--tide-report PROGRAM] [TCDB]

FIXTURE holds the package's own values of those stations. With TCDB (the
package's station file, as the build script passes it), the converter's
reader is checked against FIXTURE too. With tide_report, the high and low
waters of the NOAA subordinate stations that TICON-4 analysed as well are
checked against their TICON twins: the subordinate offsets' high and low
water sides, which the package's file does not name, are the right way
round only when both agree.
"""

import datetime
import json
import math
import os
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def close(a, b, tol=1e-5):
    """Equal within tol; two absent values are equal too."""
    if a is None or b is None:
        return a is None and b is None
    return abs(a - b) <= tol


# --- vector tiles (just what the station tiles hold)

def varint(b, i):
    v = shift = 0
    while True:
        c = b[i]
        i += 1
        v |= (c & 0x7F) << shift
        shift += 7
        if c < 0x80:
            return v, i


def fields(b):
    i = 0
    while i < len(b):
        key, i = varint(b, i)
        f, wire = key >> 3, key & 7
        if wire == 0:
            v, i = varint(b, i)
        elif wire == 2:
            n, i = varint(b, i)
            v, i = b[i:i + n], i + n
        else:
            raise ValueError("unexpected wire type %d" % wire)
        yield f, v


def packed(b):
    out, i = [], 0
    while i < len(b):
        v, i = varint(b, i)
        out.append(v)
    return out


def tile_points(data):
    """{layer: [(x, y, extent, {key: value})]}"""
    out = {}
    for f, layer in fields(data):
        if f != 3:
            continue
        name, keys, values, feats, extent = None, [], [], [], 4096
        for lf, v in fields(layer):
            if lf == 1:
                name = v.decode()
            elif lf == 3:
                keys.append(v.decode())
            elif lf == 4:
                values.append(next(x for k, x in fields(v) if k == 1).decode())
            elif lf == 2:
                feats.append(v)
            elif lf == 5:
                extent = v
        pts = []
        for feat in feats:
            tags, geom = [], []
            for ff, v in fields(feat):
                if ff == 2:
                    tags = packed(v)
                elif ff == 4:
                    geom = packed(v)
            zz = lambda n: (n >> 1) ^ -(n & 1)
            props = {keys[tags[k]]: values[tags[k + 1]] for k in range(0, len(tags), 2)}
            pts.append((zz(geom[1]), zz(geom[2]), extent, props))
        out[name] = pts
    return out


def lonlat(z, x, y, px, py, extent):
    n = 1 << z
    fx, fy = x + px / extent, y + py / extent
    lon = fx / n * 360.0 - 180.0
    lat = math.degrees(math.atan(math.sinh(math.pi * (1 - 2 * fy / n))))
    return lon, lat


def expected_datum(e):
    d = e.get("datums") or {}
    if "MSL" not in d or e.get("chartDatum") not in d:
        return 0.0
    return d["MSL"] - d[e["chartDatum"]]


def check_database(db, fixture):
    rows = {r[0]: r for r in db.execute(
        "select stationId, stationType, datum, referenceStationId, maxTimeAdd, minTimeAdd, maxLevelAdd, minLevelAdd,"
        " maxLevelMultiply, minLevelMultiply, floodBeginsOffset, ebbBeginsOffset, floodDir, ebbDir,"
        " latitude, longitude, amplitudeUnits from stations")}
    for e in fixture["stations"]:
        sid = e["id"]
        count = db.execute("select count(*) from stations where stationId = ?", (sid,)).fetchone()[0]
        if not e["commercialUse"]:
            check(count == 0, "%s: a station under %s is shipped" % (sid, e["licence"]))
            continue
        check(count == 1, "%s: %d stations with this id" % (sid, count))
        if sid not in rows:
            continue
        (_, typ, datum, ref, max_t, min_t, max_add, min_add, max_mul, min_mul, flood_t, ebb_t, flood_dir, ebb_dir,
         lat, lon, units) = rows[sid]
        check(close(lat, e["latitude"], 1e-9) and close(lon, e["longitude"], 1e-9), sid + ": position")
        cons = {n: (a, p) for n, a, p in db.execute(
            "select constituent_name, amplitude, epoch from constants where stationId = ?", (sid,))}
        for name, (amp, phase) in e["harmonics"].items():
            got = cons.get(name)
            check(got is not None and close(got[0], amp) and close(got[1], phase),
                  "%s: %s expected %r, got %r" % (sid, name, (amp, phase), got))
        off = e.get("tideOffsets")
        cur = e.get("currentData")
        if not e["current"]:
            check(units == "meters", sid + ": units " + units)
            if off is None:
                check(typ == "TH", sid + ": type " + typ)
                check(close(datum, expected_datum(e), 1e-4), "%s: datum %r" % (sid, datum))
            else:
                check(typ == "TS" and ref == off["reference"], "%s: type %s reference %s" % (sid, typ, ref))
                check(max_t == off["timeHigh"] * 60 and min_t == off["timeLow"] * 60, sid + ": time offsets")
                if off["fixed"]:
                    check(close(max_add, off["heightHigh"]) and close(min_add, off["heightLow"])
                          and max_mul is None and min_mul is None, sid + ": height offsets")
                else:
                    check(close(max_mul, off["heightHigh"]) and close(min_mul, off["heightLow"])
                          and max_add is None and min_add is None, sid + ": height ratios")
        else:
            check(units == "knots", sid + ": units " + units)
            check(close(flood_dir, cur["floodDir"]) and close(ebb_dir, cur["ebbDir"]), sid + ": current directions")
            co = cur.get("offsets")
            if co is None:
                check(typ == "CH" and close(datum, cur["mean"]), "%s: type %s datum %r" % (sid, typ, datum))
            else:
                check(typ == "CS" and ref == co["reference"], "%s: type %s reference %s" % (sid, typ, ref))
                check((flood_t, max_t, ebb_t, min_t) ==
                      tuple(60 * co[k] for k in ("floodBegins", "maxFlood", "ebbBegins", "maxEbb")),
                      sid + ": current time offsets")
                check(close(max_mul, co["ratioFlood"]) and close(min_mul, co["ratioEbb"]), sid + ": speed ratios")
                check(ref in rows and rows[ref][3] is None, sid + ": reference station missing or subordinate")
    # Every subordinate station's reference is a shipped reference station.
    for sid, r in rows.items():
        if r[3] is not None:
            check(r[3] in rows and rows[r[3]][3] is None, sid + ": reference " + r[3])
    return rows


def check_tiles(zf, rows):
    zooms = {}
    for name in zf.namelist():
        parts = name.split("/")
        if len(parts) == 5 and parts[1] == "maps" and parts[4].endswith(".pbf"):
            z, x, y = int(parts[2]), int(parts[3]), int(parts[4][:-4])
            for layer, pts in tile_points(zf.read(name)).items():
                for px, py, extent, props in pts:
                    zooms.setdefault(z, []).append((layer, props["tstnid"], lonlat(z, x, y, px, py, extent)))
    check(sorted(zooms) == [8, 11], "station tile zooms %r" % sorted(zooms))
    for z, found in zooms.items():
        ids = [sid for _, sid, _ in found]
        check(len(ids) == len(set(ids)), "zoom %d: a station drawn twice" % z)
        check(set(ids) == set(rows), "zoom %d: %d stations in the tiles, %d in the database" %
              (z, len(set(ids)), len(rows)))
        tol = 360.0 / (1 << z) / 4096
        for layer, sid, (lon, lat) in found:
            if sid not in rows:
                continue
            r = rows[sid]
            check(layer == ("qov_currents_lyr" if r[1].startswith("C") else "qov_tides_lyr"), sid + ": layer")
            check(abs(lon - r[15]) <= tol and abs(lat - r[14]) <= tol, "%s: drawn at %r" % (sid, (lon, lat)))


def report_events(tide_report, db_path, sid):
    out = subprocess.run([tide_report, "--db", db_path, "--station", sid, "--from", "2026-06-01T00:00:00Z",
                          "--days", "10"], capture_output=True, text=True, check=True).stdout
    events = []
    for e in json.loads(out)["events"]:
        if e["kind"] in ("high", "low"):
            t = datetime.datetime.fromisoformat(e["time"].replace("Z", "+00:00")).timestamp()
            events.append((e["kind"], t))
    return events


def check_twins(tide_report, db, db_path):
    """NOAA subordinate stations against their TICON-4 twins (same NOAA number)."""
    subs = {r[0]: (r[1], r[2]) for r in db.execute(
        "select stationId, maxTimeAdd, minTimeAdd from stations where stationType = 'TS'")}
    pairs = []
    for (tid,) in db.execute("select stationId from stations where stationId like 'ticon/%-usa-noaa'"):
        sid = "noaa/" + tid.split("-")[-3]
        # Only where the two sides' offsets differ enough to tell them apart.
        if sid in subs and abs(subs[sid][0] - subs[sid][1]) >= 1800:
            pairs.append((sid, tid))
    check(len(pairs) >= 5, "only %d subordinate stations with a TICON twin" % len(pairs))
    def median_gap(sub, twin, shift):
        """Median minutes from each high/low of `sub`, moved by shift[kind], to its twin's nearest."""
        gaps = []
        for kind, t in sub:
            theirs = [x for k, x in twin if k == kind]
            if theirs:
                moved = t + shift[kind]
                gaps.append(min(abs(x - moved) for x in theirs))
        gaps.sort()
        return gaps[len(gaps) // 2] / 60 if gaps else float("inf")

    for sid, tid in pairs:
        high, low = subs[sid]
        sub, twin = report_events(tide_report, db_path, sid), report_events(tide_report, db_path, tid)
        as_built = median_gap(sub, twin, {"high": 0, "low": 0})
        # The offsets the other way round: each side takes the other's time.
        swapped = median_gap(sub, twin, {"high": low - high, "low": high - low})
        check(as_built < 30 and as_built < swapped,
              "%s: %.1f minutes from its twin %s (%.1f the other way round)" % (sid, as_built, tid, swapped))
    return len(pairs)


def check_reader(tcdb_path, tools, fixture):
    sys.path.insert(0, tools)
    import tcdb
    with open(tcdb_path, "rb") as f:
        db = tcdb.Database(f.read())
    check(db.version == fixture["version"], "package version %s, fixture %s" % (db.version, fixture["version"]))
    got = {s["id"]: s for s in db.stations()}
    for e in fixture["stations"]:
        s = got.get(e["id"])
        if s is None:
            check(False, e["id"] + ": not in the package")
            continue
        h = {n: [a, p] for n, a, p in s["harmonics"]}
        check(all(h.get(k) == v for k, v in e["harmonics"].items()), e["id"] + ": harmonics")
        check(s.get("tideOffsets", {}).get("reference") == (e.get("tideOffsets") or {}).get("reference"),
              e["id"] + ": reference")
        if "currentData" in e:
            check(s["currentData"] == e["currentData"], e["id"] + ": current data")


def main(argv):
    args = argv[1:]
    tide_report = None
    if "--tide-report" in args:
        i = args.index("--tide-report")
        tide_report = args[i + 1]
        del args[i:i + 2]
    if len(args) not in (3, 4):
        sys.stderr.write("usage: check_tidedb_world.py ASSETS_TIDES FIXTURE TOOLSDIR [--tide-report PROGRAM] [TCDB]\n")
        return 2
    assets, fixture_path, tools = args[:3]
    twins = 0
    with open(fixture_path, encoding="utf-8") as f:
        fixture = json.load(f)
    for name in ("LICENSE", "NOTICE"):
        check(os.path.getsize(os.path.join(assets, name)) > 0, name + " missing beside the database")
    with open(os.path.join(assets, "NOTICE"), encoding="utf-8") as f:
        notice = f.read()
    for credit in ("GeoNames", "OpenStreetMap", "TICON-4", "Kartverket", "National Oceanic", fixture["version"]):
        check(credit in notice, "NOTICE does not name " + credit)
    with zipfile.ZipFile(os.path.join(assets, "qovweather3.zip")) as zf, tempfile.TemporaryDirectory() as tmp:
        zf.extract("qovweather/qovweather3.db", tmp)
        db = sqlite3.connect(os.path.join(tmp, "qovweather", "qovweather3.db"))
        rows = check_database(db, fixture)
        if tide_report:
            twins = check_twins(tide_report, db, os.path.join(tmp, "qovweather", "qovweather3.db"))
        db.close()
        check_tiles(zf, rows)
    if len(args) == 4:
        check_reader(args[3], tools, fixture)
    for f in failures:
        print("FAIL:", f)
    print("%d stations and %d TICON twins checked, %d failures" % (len(fixture["stations"]), twins, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
