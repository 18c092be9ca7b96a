#!/usr/bin/env python3
"""The shipped world tide database against the package it was converted
from: a handful of stations of every kind (reference, subordinate with ratio
and with fixed heights, harmonic and subordinate current) in the committed
database hold the package's constants, datum offsets, subordinate offsets
and current directions; every station id maps to one station; the station
tiles carry every shipped station once per zoom, at its position; a station
whose licence forbids commercial use is not shipped; each gauge is shipped
once, and names read as a chart prints them; with tide_report, the
predicted slacks and strengths of its subordinate current stations are
their reference's moved by the package's offsets.

    check_tidedb_world.py ASSETS_TIDES FIXTURE TOOLSDIR [--tide-report PROGRAM --tidedb-build PROGRAM] [TCDB]

FIXTURE holds the package's own values of those stations, which of their
twins are left out for them, and the names they are shipped under. With
TCDB (the package's station file, as the build script passes it), the
converter's reader is checked against FIXTURE too, and no two shipped tide
stations are ones the package marks as duplicates of each other. With
tide_report and tidedb_build, the high and low waters of the NOAA
subordinate stations that TICON-4 analysed as well
(subordinate_twins.json beside FIXTURE, written by the converter) are
checked against their TICON twins: the subordinate offsets' high and low
water sides, which the package's file does not name, are the right way
round only when both agree.

Twins, the rule (tools/tidedb_world/twins.py builds by it; this check
holds its own copy of rules 2 to 4, which the database alone shows): two
tide stations (types TH and TS) are twins when
  1. the package marks one a duplicate of the other;
  2. both name NOAA gauge N: noaa/<N>, ticon/<site>-<N>-usa-noaa,
     ticon/<site>-<N>-usa-da_sat (NOAA's analysis and TICON's of it);
  3. both are sea-level centre records (uhslc_rq, uhslc_fd) of one station
     number (the code's digits without the series letter), or both are one
     other TICON provider's records under one station code within 1000 m;
  4. at least one is a TICON analysis, and they stand within 1000 m under
     the same name (letters and digits, case and accents ignored), or
     within 100 m where one name is the other followed by more words, or
     within 100 m where one is a sea-level centre record.
Of twins, the agency's own analysis (noaa/, kartverket/) is shipped, else
TICON's analysis of the operating agency's record, else the research-
quality record (uhslc_rq), else a fast-delivery or aggregated copy
(uhslc_fd, cmems).
"""

import datetime
import json
import math
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import unicodedata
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


def report_events(tide_report, db_path, sid, kinds=("high", "low"), start="2026-06-01T00:00:00Z", days=10):
    out = subprocess.run([tide_report, "--db", db_path, "--station", sid, "--from", start,
                          "--days", str(days)], capture_output=True, text=True, check=True).stdout
    events = []
    for e in json.loads(out)["events"]:
        if e["kind"] in kinds:
            t = datetime.datetime.fromisoformat(e["time"].replace("Z", "+00:00")).timestamp()
            events.append((e["kind"], t))
    return events


# The events of a current station's prediction and the offset of the
# package's subordinate current offsets that moves each from its reference's.
CURRENT_EVENTS = {"slack flood begins": "floodBegins", "high": "maxFlood", "slack ebb begins": "ebbBegins",
                  "low": "maxEbb"}


def check_current_predictions(tide_report, db_path, fixture):
    """The predictions of the fixture's subordinate current stations in the
    shipped database: each slack before flood, maximum flood, slack before
    ebb and maximum ebb is its reference station's moved by the package's
    offset of that event (so the flood rises and falls over the package's
    times). Returns the number of events checked."""
    n = 0
    for e in fixture["stations"]:
        co = (e.get("currentData") or {}).get("offsets")
        if co is None or not e["commercialUse"]:
            continue
        ref = report_events(tide_report, db_path, co["reference"], CURRENT_EVENTS, days=10)
        # A day either side, so that every moved event of the reference is in.
        sub = report_events(tide_report, db_path, e["id"], CURRENT_EVENTS, start="2026-05-31T00:00:00Z", days=12)
        for kind, t in ref:
            moved = t + 60 * co[CURRENT_EVENTS[kind]]
            theirs = [x for k, x in sub if k == kind]
            gap = min(abs(x - moved) for x in theirs) / 60 if theirs else float("inf")
            n += 1
            check(gap <= 1.0, "%s: %s %.0f minutes from its reference's moved by %d minutes" %
                  (e["id"], kind, gap, co[CURRENT_EVENTS[kind]]))
    check(n > 0, "no subordinate current events checked")
    return n


def check_twins(tide_report, tidedb_build, fixture, tmp):
    """NOAA subordinate stations against their TICON-4 twins (same NOAA
    number), in a database built from the converter's fixture of them (the
    shipped database holds NOAA's stations only)."""
    db_path = os.path.join(tmp, "subordinate_twins.db")
    subprocess.run([tidedb_build, fixture, db_path], check=True, capture_output=True)
    db = sqlite3.connect(db_path)
    subs = {r[0]: (r[1], r[2]) for r in db.execute(
        "select stationId, maxTimeAdd, minTimeAdd from stations where stationType = 'TS'")}
    pairs = []
    for (tid,) in db.execute("select stationId from stations where stationId like 'ticon/%-usa-noaa'"):
        sid = "noaa/" + tid.split("-")[-3]
        # Only where the two sides' offsets differ enough to tell them apart.
        if sid in subs and abs(subs[sid][0] - subs[sid][1]) >= 1800:
            pairs.append((sid, tid))
    db.close()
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


# --- twins in the shipped database (rules 2 to 4 of the docstring)

UHSLC = ("uhslc_rq", "uhslc_fd")


def ticon_parts(sid):
    """(site, code, country, provider) of a TICON id, or None."""
    if not sid.startswith("ticon/"):
        return None
    parts = sid[6:].split("-")
    return None if len(parts) < 4 else ("-".join(parts[:-3]),) + tuple(parts[-3:])


def shipping_rank(sid):
    p = ticon_parts(sid)
    if p is None:
        return 0
    return {"uhslc_rq": 2, "uhslc_fd": 3, "cmems": 3}.get(p[3], 1)


def letters(name):
    t = unicodedata.normalize("NFKD", name)
    return re.sub(r"[^a-z0-9]", "", "".join(c for c in t if not unicodedata.combining(c)).lower())


def metres(a, b):
    p1, p2 = math.radians(a[1]), math.radians(b[1])
    h = math.sin((p2 - p1) / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(math.radians(b[2] - a[2]) / 2) ** 2
    return 2 * 6371008.8 * math.asin(min(1.0, math.sqrt(h)))


def twin_rule(a, b):
    """The rule (2 to 4) that makes two tide stations (id, lat, lon, name)
    twins, or None."""
    pa, pb = ticon_parts(a[0]), ticon_parts(b[0])

    def noaa_gauge(sid, p):
        if sid.startswith("noaa/"):
            return sid[5:]
        return p[1] if p and p[2] == "usa" and p[3] in ("noaa", "da_sat") else None

    if noaa_gauge(a[0], pa) is not None and noaa_gauge(a[0], pa) == noaa_gauge(b[0], pb):
        return 2
    if pa and pb:
        if pa[3] in UHSLC and pb[3] in UHSLC and re.sub("[a-z]$", "", pa[1]) == re.sub("[a-z]$", "", pb[1]):
            return 3
        if pa[3] == pb[3] and pa[1] == pb[1] and metres(a, b) <= 1000:
            return 3
    if not (pa or pb):
        return None
    d = metres(a, b)
    if letters(a[3]) == letters(b[3]) and d <= 1000:
        return 4
    if d <= 100:
        if (pa and pa[3] in UHSLC) or (pb and pb[3] in UHSLC):
            return 4
        wa = [w for w in map(letters, re.split(r"[\s(),/-]+", a[3])) if w]
        wb = [w for w in map(letters, re.split(r"[\s(),/-]+", b[3])) if w]
        n = min(len(wa), len(wb))
        if n and wa[:n] == wb[:n]:
            return 4
    return None


def near_ids(rows):
    """Pairs of ids (the smaller first) of stations (id, lat, lon, name) a
    kilometre apart or nearer, among others: by cells of 0.02 degrees (wider
    than a kilometre below 60 degrees of latitude; nearer the poles all
    pairs), their columns counted round the world so that the cells either
    side of the 180th meridian are neighbours."""
    columns = round(360 / 0.02)
    cells = {}
    for r in rows:
        cells.setdefault((math.floor(r[1] / 0.02), math.floor(r[2] / 0.02) % columns), []).append(r)
    near = set()
    for (cy, cx), rs in cells.items():
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                for a in rs:
                    for b in cells.get((cy + dy, (cx + dx) % columns), ()):
                        if a[0] < b[0]:
                            near.add((a[0], b[0]))
    polar = sorted(r[0] for r in rows if abs(r[1]) > 60)
    near.update((a, b) for i, a in enumerate(polar) for b in polar[i + 1:])
    return near


def check_no_twins(db):
    """No two shipped tide stations are twins; returns the tide stations
    {id: (id, lat, lon, name)}."""
    tide = {r[0]: r for r in db.execute(
        "select stationId, latitude, longitude, stationName from stations where stationType in ('TH', 'TS')")}
    near = near_ids(list(tide.values()))
    by_gauge = {}
    for sid in tide:
        p = ticon_parts(sid)
        if p and (p[3] in UHSLC or (p[2] == "usa" and p[3] in ("noaa", "da_sat"))):
            key = ("uhslc", re.sub("[a-z]$", "", p[1])) if p[3] in UHSLC else ("noaa", p[1])
            by_gauge.setdefault(key, []).append(sid)
            if "noaa/" + p[1] in tide and p[3] not in UHSLC:
                near.add(tuple(sorted((sid, "noaa/" + p[1]))))
    for ids in by_gauge.values():
        near.update((a, b) for i, a in enumerate(sorted(ids)) for b in sorted(ids)[i + 1:])
    found = 0
    for a, b in sorted(near):
        rule = twin_rule(tide[a], tide[b])
        if rule is not None:
            found += 1
            if found <= 20:
                check(False, "twins shipped (rule %d): %s %r and %s %r, %.0f m apart" %
                      (rule, a, tide[a][3], b, tide[b][3], metres(tide[a], tide[b])))
    check(found <= 20, "%d twin pairs shipped in all" % found)
    return tide


def check_left_out_twins(left_out, rows):
    """Each twin the converter left out is gone, its kept twin is shipped and
    ranks no lower by the rule."""
    twins = left_out.get("twins") or {}
    check(len(twins) > 0, "left_out.json names no twins")
    for dropped, kept in sorted(twins.items()):
        check(dropped not in rows, dropped + ": left out as a twin, but shipped")
        check(kept in rows, "%s: left out for %s, which is not shipped" % (dropped, kept))
        check(shipping_rank(kept) <= shipping_rank(dropped), "%s: left out for %s, of a lower rank" % (dropped, kept))
    return len(twins)


def check_fixture_twins_and_names(fixture, rows, names, left_out):
    twins = left_out.get("twins") or {}
    for e in fixture["stations"]:
        sid = e["id"]
        if "chartName" in e and sid in rows:
            check(names.get(sid) == e["chartName"], "%s: named %r, not %r" % (sid, names.get(sid), e["chartName"]))
        for t in e.get("twinsLeftOut", ()):
            check(t not in rows and twins.get(t) == sid, "%s: its twin %s is shipped or left out for %r" %
                  (sid, t, twins.get(t)))


def check_package_duplicates(tcdb_db, rows):
    """No shipped tide station is one the package marks as a duplicate of another shipped one (rule 1)."""
    n = 0
    for s in tcdb_db.stations():
        of = (s.get("quality") or {}).get("of")
        if (s.get("quality") or {}).get("flag") == "duplicate" and of and s["id"] in rows and of in rows \
                and rows[s["id"]][1] in ("TH", "TS") and rows[of][1] in ("TH", "TS"):
            n += 1
            if n <= 20:
                check(False, "twins shipped (rule 1): %s is marked a duplicate of %s" % (s["id"], of))
    check(n <= 20, "%d marked duplicates shipped in all" % n)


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
        check(s["name"] == e["name"], "%s: package name %r" % (e["id"], s["name"]))
    return db


def main(argv):
    args = argv[1:]
    programs = {}
    for opt in ("--tide-report", "--tidedb-build"):
        if opt in args:
            i = args.index(opt)
            programs[opt] = args[i + 1]
            del args[i:i + 2]
    if len(args) not in (3, 4) or len(programs) == 1:
        sys.stderr.write("usage: check_tidedb_world.py ASSETS_TIDES FIXTURE TOOLSDIR"
                         " [--tide-report PROGRAM --tidedb-build PROGRAM] [TCDB]\n")
        return 2
    assets, fixture_path, tools = args[:3]
    sub_twins = current_events = 0
    with open(fixture_path, encoding="utf-8") as f:
        fixture = json.load(f)
    with open(os.path.join(assets, "left_out.json"), encoding="utf-8") as f:
        left_out = json.load(f)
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
        names = dict(db.execute("select stationId, stationName from stations"))
        tide = check_no_twins(db)
        db.close()
        left = check_left_out_twins(left_out, rows)
        check_fixture_twins_and_names(fixture, rows, names, left_out)
        if programs:
            current_events = check_current_predictions(programs["--tide-report"],
                                                       os.path.join(tmp, "qovweather", "qovweather3.db"), fixture)
            sub_twins = check_twins(programs["--tide-report"], programs["--tidedb-build"],
                                    os.path.join(os.path.dirname(fixture_path), "subordinate_twins.json"), tmp)
        check_tiles(zf, rows)
    if len(args) == 4:
        package = check_reader(args[3], tools, fixture)
        check_package_duplicates(package, rows)
    for f in failures:
        print("FAIL:", f)
    print("%d stations, %d tide stations without twins, %d twins left out, %d subordinate stations against"
          " their TICON twins and %d subordinate current events checked, %d failures" %
          (len(fixture["stations"]), len(tide), left, sub_twins, current_events, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
