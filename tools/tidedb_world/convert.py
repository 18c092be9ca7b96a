#!/usr/bin/env python3
"""Converts the station file of the public tide database package into the
input of tidedb_build, and writes the station layer of the map from the same
stations.

    convert.py TCDB OUTDIR

writes into OUTDIR:
  stations.json      the input of tidedb_build (tools/tidedb_build)
  maps/Z/X/Y.pbf     vector tiles of the station layer (layers "qov_tides_lyr"
                     and "qov_currents_lyr", each point carrying its station
                     id "tstnid"), at the zooms of TILE_ZOOMS; a map asks
                     for a missing tile's nearest stored ancestor
  sources.json       the shipped stations counted by source, licence and
                     attribution, for the notice beside the database
  left_out.json      what was not converted, and why; under "twins" each
                     twin left out with the id of the twin shipped
  subordinate_twins.json  the input of tidedb_build for the NOAA subordinate
                     stations whose TICON twin analysed the same gauge, with
                     their reference stations and those twins: the fixture of
                     the check that the subordinate offsets' high and low
                     water sides are the right way round

Only stations whose licence allows redistribution with commercial use are
converted: the package marks that on every station's licence record. Each
gauge is converted once, of its twins the one twins.py chooses; station
names as names.py reads them.
"""

import json
import math
import os
import sys
from collections import Counter, defaultdict

import mvt
import names
import tcdb
import twins

TILE_ZOOMS = (8, 11)
TILE_EXTENT = 4096

# The constituents tidedb_build knows ("LAM2" and "RHO" are its aliases).
KNOWN_CONSTITUENTS = {
    "M2", "S2", "N2", "K1", "M4", "O1", "M6", "MK3", "S4", "MN4", "NU2", "S6", "MU2", "2N2", "OO1", "LDA2",
    "LAM2", "S1", "M1", "J1", "MM", "SSA", "SA", "MSF", "MF", "RHO1", "RHO", "Q1", "T2", "R2", "2Q1", "P1",
    "2SM2", "M3", "L2", "2MK3", "K2", "M8", "MS4",
}


def may_ship(station):
    lic = station["license"]
    return lic is not None and lic["commercial"]


def harmonic_datum(station):
    """Mean sea level above the chart datum (metres); 0 without datums."""
    d = station["datums"]
    mean = d.get("MSL", d.get("MTL"))
    chart = d.get(station["chartDatum"]) if station["chartDatum"] else None
    if mean is None or chart is None:
        return 0.0
    return round(mean - chart, 4)


# Other spellings of known constituents that some sources use.
ALIASES = {"LAMBDA2": "LDA2"}


def canonical(name):
    """The known name of a constituent, or None."""
    if name in KNOWN_CONSTITUENTS:
        return name
    upper = name.upper()
    if upper in KNOWN_CONSTITUENTS:
        return upper
    return ALIASES.get(upper)


def constituents(station, dropped):
    out = []
    seen = set()
    for raw, amplitude, phase in station["harmonics"]:
        name = canonical(raw)
        if name is None:
            dropped[raw] += 1
            continue
        key = {"LAM2": "LDA2", "RHO": "RHO1"}.get(name, name)
        if key in seen:
            dropped[raw] += 1
            continue
        seen.add(key)
        if amplitude <= 0:
            continue
        out.append({"name": name, "amplitude": amplitude, "phase": phase})
    return out


def base_record(s, vocab):
    rec = {
        "id": s["id"],
        "name": names.chart_name(s, vocab),
        "latitude": s["latitude"],
        "longitude": s["longitude"],
        "timezone": s["timezone"] or "UTC",
        "countryCode": s["countryCode"] or "",
    }
    return rec


def convert_station(s, dropped_constituents, vocab):
    """The tidedb_build record of a station, or (None, reason)."""
    rec = base_record(s, vocab)
    if not s["current"]:
        rec["units"] = "meters"
        off = s.get("tideOffsets")
        if off is not None and s["subordinate"]:
            rec["type"] = "TS"
            rec["referenceStationId"] = off["reference"]
            rec["maxTimeAdd"] = off["timeHigh"] * 60
            rec["minTimeAdd"] = off["timeLow"] * 60
            if off["fixed"]:
                rec["maxLevelAdd"] = off["heightHigh"]
                rec["minLevelAdd"] = off["heightLow"]
            elif off["heightsGiven"]:
                rec["maxLevelMultiply"] = off["heightHigh"]
                rec["minLevelMultiply"] = off["heightLow"]
            else:
                return None, "subordinate tide station without height ratios"
            return rec, None
        cons = constituents(s, dropped_constituents)
        if not cons:
            return None, "no harmonic constants and no reference station"
        rec["type"] = "TH"
        rec["datum"] = harmonic_datum(s)
        rec["constituents"] = cons
        return rec, None

    rec["units"] = "knots"
    cur = s.get("currentData") or {}
    if cur.get("floodDir") is not None:
        rec["floodDir"] = cur["floodDir"]
    if cur.get("ebbDir") is not None:
        rec["ebbDir"] = cur["ebbDir"]
    off = cur.get("offsets")
    if off is not None:
        # A ratio of 0 (two stations give one) predicts no stream at all.
        if not off["ratioFlood"] or not off["ratioEbb"]:
            return None, "subordinate current station without both speed ratios"
        rec["type"] = "CS"
        rec["referenceStationId"] = off["reference"]
        rec["floodBeginsOffset"] = off["floodBegins"] * 60
        rec["maxTimeAdd"] = off["maxFlood"] * 60
        rec["ebbBeginsOffset"] = off["ebbBegins"] * 60
        rec["minTimeAdd"] = off["maxEbb"] * 60
        rec["maxLevelMultiply"] = off["ratioFlood"]
        rec["minLevelMultiply"] = off["ratioEbb"]
        return rec, None
    cons = constituents(s, dropped_constituents)
    if not cons:
        return None, "current station without harmonic constants or reference station"
    rec["type"] = "CH"
    rec["datum"] = cur.get("mean", 0.0)
    rec["constituents"] = cons
    return rec, None


def convert(db):
    """(records, sources, left_out) for a tcdb.Database."""
    records = {}
    left_out = defaultdict(list)
    dropped_constituents = Counter()
    sources = Counter()
    stations = list(db.stations())
    vocab = names.vocabulary(stations)
    for s in stations:
        if not may_ship(s):
            left_out["licence does not allow redistribution with commercial use: %s" %
                     (s["license"] or {}).get("type")].append(s["id"])
            continue
        rec, why = convert_station(s, dropped_constituents, vocab)
        if rec is None:
            left_out[why].append(s["id"])
            continue
        records[s["id"]] = (rec, s)
    subordinate_twins = noaa_subordinate_twins(records)
    # Each gauge once: of twin stations (twins.py) the one its rules choose.
    marked = [(sid, s["quality"]["of"]) for sid, (_, s) in records.items()
              if s["quality"]["flag"] == "duplicate" and s["quality"]["of"]]
    flagged = {sid for sid, (_, s) in records.items() if s["quality"]["flag"] in ("duplicate", "superseded")}
    dropped_twins = twins.choose([dict(rec, epoch=s["epoch"]) for rec, s in records.values()], marked, flagged)
    for sid in dropped_twins:
        del records[sid]
    # A subordinate station needs its reference station shipped, and that one
    # must be a reference station itself.
    changed = True
    while changed:
        changed = False
        for sid in list(records):
            rec = records[sid][0]
            ref = rec.get("referenceStationId")
            if ref is None:
                continue
            if ref not in records or "referenceStationId" in records[ref][0]:
                left_out["reference station not shipped or not a reference station"].append(sid)
                del records[sid]
                changed = True
    for rec, s in records.values():
        lic = s["license"]
        src = s["source"] or {}
        sources[(src.get("name") or "", lic["type"], lic["url"] or "", s["attribution"] or "")] += 1
    out = [rec for rec, _ in records.values()]
    out.sort(key=lambda r: r["id"])
    return out, sources, left_out, dropped_constituents, dropped_twins, subordinate_twins


def noaa_subordinate_twins(records):
    """NOAA subordinate tide stations whose high and low water offsets differ
    by half an hour or more, with a TICON analysis of the same gauge: those
    records, their reference stations and the TICON twins, sorted by id."""
    ticon = {}
    for sid, (rec, _) in records.items():
        g = twins.gauge_of(sid)
        if sid.startswith("ticon/") and rec["type"] == "TH" and g and g[0][0] == "noaa":
            ticon.setdefault("noaa/" + g[0][1], sid)
    out = {}
    for sid, (rec, _) in records.items():
        ref = rec.get("referenceStationId")
        if rec["type"] != "TS" or sid not in ticon or ref not in records:
            continue
        if abs(rec["maxTimeAdd"] - rec["minTimeAdd"]) < 1800:
            continue
        for k in (sid, ref, ticon[sid]):
            out[k] = records[k][0]
    return [out[k] for k in sorted(out)]


def tile_of(lon, lat, z):
    n = 1 << z
    x = (lon + 180.0) / 360.0 * n
    lat = max(min(lat, 85.0511), -85.0511)
    r = math.radians(lat)
    y = (1.0 - math.log(math.tan(r) + 1.0 / math.cos(r)) / math.pi) / 2.0 * n
    return x, y


def write_tiles(records, folder):
    """Writes the station tiles; returns the number of tiles written."""
    count = 0
    for z in TILE_ZOOMS:
        tiles = defaultdict(lambda: {"qov_tides_lyr": [], "qov_currents_lyr": []})
        n = 1 << z
        for rec in records:
            fx, fy = tile_of(rec["longitude"], rec["latitude"], z)
            tx, ty = min(int(fx), n - 1), min(int(fy), n - 1)
            px = int(round((fx - tx) * TILE_EXTENT))
            py = int(round((fy - ty) * TILE_EXTENT))
            layer = "qov_currents_lyr" if rec["type"].startswith("C") else "qov_tides_lyr"
            tiles[(tx, ty)][layer].append(((px, py), {"tstnid": rec["id"], "tstnname": rec["name"],
                                                      "tstntype": rec["type"]}))
        for (tx, ty), layers in sorted(tiles.items()):
            path = os.path.join(folder, "maps", str(z), str(tx), "%d.pbf" % ty)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = mvt.encode_points({k: v for k, v in layers.items() if v}, TILE_EXTENT)
            with open(path, "wb") as f:
                f.write(data)
            count += 1
    return count


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: convert.py TCDB OUTDIR\n")
        return 2
    with open(argv[1], "rb") as f:
        db = tcdb.Database(f.read())
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    records, sources, left_out, dropped, dropped_twins, subordinate_twins = convert(db)
    with open(os.path.join(out, "stations.json"), "w", encoding="utf-8") as f:
        json.dump({"stations": records}, f, ensure_ascii=False, separators=(",", ":"))
    with open(os.path.join(out, "subordinate_twins.json"), "w", encoding="utf-8") as f:
        json.dump({"stations": subordinate_twins}, f, ensure_ascii=False, indent=1)
    tiles = write_tiles(records, out)
    with open(os.path.join(out, "sources.json"), "w", encoding="utf-8") as f:
        json.dump({"version": db.version,
                   "sources": [{"source": k[0], "licence": k[1], "licenceUrl": k[2], "attribution": k[3],
                                "stations": v} for k, v in sorted(sources.items())]},
                  f, ensure_ascii=False, indent=1)
    with open(os.path.join(out, "left_out.json"), "w", encoding="utf-8") as f:
        json.dump({"stations": {k: sorted(v) for k, v in sorted(left_out.items())},
                   "twins": dict(sorted(dropped_twins.items())),
                   "constituents": dict(sorted(dropped.items()))}, f, ensure_ascii=False, indent=1)
    kinds = Counter(r["type"] for r in records)
    print("convert.py: %d stations (%s), %d tiles, %d left out, %d twins left out" %
          (len(records), ", ".join("%s %d" % kv for kv in sorted(kinds.items())), tiles,
           sum(len(v) for v in left_out.values()), len(dropped_twins)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
