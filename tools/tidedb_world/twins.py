"""Twin tide stations: two analyses of one gauge, of which only one is
shipped.

Two tide stations (harmonic "TH" or subordinate "TS"; current stations are
never twins) are twins when any of these holds:

  1. the package marks one as a duplicate of the other (its quality record
     says "duplicate" and names the other);
  2. both name one NOAA gauge N: NOAA's own analysis noaa/<N>, TICON's
     analyses of NOAA's record ticon/<site>-<N>-usa-noaa and of the
     recovered historic record ticon/<site>-<N>-usa-da_sat;
  3. both are TICON analyses of one provider's gauge: the sea-level
     centre's research-quality and fast-delivery records (uhslc_rq,
     uhslc_fd) of one station number, the code's digits without its series
     letter (057a, 057b and 057 are one); or two records of another
     provider under one station code within SAME_PLACE_METRES of each other
     (a float and a radar sensor of one gauge);
  4. both stand at one place and at least one of them is a TICON analysis
     (two stations of one agency are that agency's two gauges, even where
     the package shortens their names to one): within SAME_PLACE_METRES
     under the same name; within SAME_SPOT_METRES where one name is the
     other followed by more words ("Johnston" and "Johnston Atoll"), or
     where one of them is a sea-level centre record (uhslc_rq, uhslc_fd:
     the centre gathers the records of other agencies' gauges) whatever
     the names. Names are compared by their letters and digits, case and
     accents ignored.

Twins form groups (a twin of a twin is in the group, except that rule 4
never joins two groups that each hold an agency's own analysis); each group
keeps the station of the lowest rank, in this order:

  0. the agency's own analysis (noaa/..., kartverket/...);
  1. TICON's analysis of the operating agency's own record;
  2. TICON's analysis of the research-quality record (uhslc_rq);
  3. TICON's analyses of fast-delivery and aggregated copies (uhslc_fd,
     cmems);

and between equal ranks: one the package does not mark as a duplicate or as
superseded, then a harmonic station before a subordinate one, then the
record that ends later, then the longer record, then the smaller id.

tests/tools/tidedb_world/check_tidedb_world.py checks the shipped database
against rules 2 to 4 on its own (rule 1 needs the package), without this
module.
"""

import math
import re
import unicodedata

SAME_PLACE_METRES = 1000.0
SAME_SPOT_METRES = 100.0

RESEARCH_QUALITY = "uhslc_rq"
COPIES = {"uhslc_fd", "cmems"}


def is_tide(rec):
    return rec["type"] in ("TH", "TS")


def provider(sid):
    """The TICON provider of an id (its last part), None for an agency's id."""
    if not sid.startswith("ticon/"):
        return None
    return sid.rsplit("-", 1)[-1]


def rank(sid):
    p = provider(sid)
    if p is None:
        return 0
    if p == RESEARCH_QUALITY:
        return 2
    if p in COPIES:
        return 3
    return 1


def gauge_of(sid):
    """(gauge, within): the gauge an id names by rules 2 and 3, and whether
    two ids of it are one gauge only within SAME_PLACE_METRES; or None."""
    if sid.startswith("noaa/"):
        return ("noaa", sid[5:]), False
    parts = sid[6:].split("-") if sid.startswith("ticon/") else []
    if len(parts) < 4:
        return None
    code, country, prov = parts[-3], parts[-2], parts[-1]
    if prov in ("noaa", "da_sat") and country == "usa":
        return ("noaa", code), False
    if prov in ("uhslc_rq", "uhslc_fd"):
        m = re.match(r"(\d+)[a-z]?$", code)
        return (("uhslc", m.group(1)), False) if m else None
    return (prov, code), True


def name_key(name):
    text = unicodedata.normalize("NFKD", name or "")
    text = "".join(c for c in text if not unicodedata.combining(c)).lower()
    return re.sub(r"[^a-z0-9]", "", text)


def metres_between(a, b):
    """Great-circle distance of two records (haversine, mean earth radius)."""
    p1, p2 = math.radians(a["latitude"]), math.radians(b["latitude"])
    dp, dl = p2 - p1, math.radians(b["longitude"] - a["longitude"])
    h = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * 6371008.8 * math.asin(min(1.0, math.sqrt(h)))


def one_place(a, b, metres):
    """Rule 4 for two tide records `metres` apart."""
    if provider(a["id"]) is None and provider(b["id"]) is None:
        return False
    if name_key(a["name"]) == name_key(b["name"]):
        return metres <= SAME_PLACE_METRES
    if metres > SAME_SPOT_METRES:
        return False
    if {provider(a["id"]), provider(b["id"])} & {"uhslc_rq", "uhslc_fd"}:
        return True
    wa, wb = word_keys(a["name"]), word_keys(b["name"])
    n = min(len(wa), len(wb))
    return n > 0 and wa[:n] == wb[:n]


def word_keys(name):
    return [k for k in (name_key(w) for w in re.split(r"[\s(),/-]+", name or "")) if k]


def near_pairs(records, metres):
    """Pairs (a, b, distance) of records within `metres` of each other,
    a's id before b's."""
    cell = 0.02  # degrees; wider than 1 km up to 60 degrees of latitude
    # Columns counted round the world, so that the columns either side of
    # the 180th meridian are neighbours.
    columns = round(360 / cell)
    grid = {}
    for r in records:
        grid.setdefault((int(r["latitude"] // cell), int(r["longitude"] // cell) % columns), []).append(r)
    seen = set()
    for (gy, gx), here in grid.items():
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                for a in here:
                    for b in grid.get((gy + dy, (gx + dx) % columns), ()):
                        if a["id"] < b["id"]:
                            d = metres_between(a, b)
                            if d <= metres:
                                seen.add((a["id"], b["id"]))
                                yield a, b, d
    # Nearer the poles a cell is narrower than the distance.
    polar = sorted((r for r in records if abs(r["latitude"]) > 60), key=lambda r: r["id"])
    for i, a in enumerate(polar):
        for b in polar[i + 1:]:
            if (a["id"], b["id"]) not in seen:
                d = metres_between(a, b)
                if d <= metres:
                    yield a, b, d


def same_place_pairs(records):
    """Pairs of ids of tide records that rule 4 makes twins."""
    for a, b, d in near_pairs([r for r in records if is_tide(r)], SAME_PLACE_METRES):
        if one_place(a, b, d):
            yield a["id"], b["id"]


def twin_pairs(records, marked=()):
    """(gauge pairs, place pairs): the twin pairs of ids among the records
    by rules 1 to 3 (the package's duplicate pairs `marked` between two of
    them, the ids), and by rule 4."""
    by_id = {r["id"]: r for r in records}
    pairs = set()
    for a, b in marked:
        if a in by_id and b in by_id and is_tide(by_id[a]) and is_tide(by_id[b]):
            pairs.add(tuple(sorted((a, b))))
    gauges = {}
    for r in records:
        g = gauge_of(r["id"]) if is_tide(r) else None
        if g is not None:
            gauges.setdefault(g[0], []).append(r)
    for members in gauges.values():
        within = gauge_of(members[0]["id"])[1]
        members.sort(key=lambda r: r["id"])
        for i, a in enumerate(members):
            for b in members[i + 1:]:
                if not within or metres_between(a, b) <= SAME_PLACE_METRES:
                    pairs.add((a["id"], b["id"]))
    return pairs, set(same_place_pairs(records)) - pairs


def groups(gauge_pairs, place_pairs=()):
    """Connected groups of the pairs, each a sorted list of ids. A place pair
    does not join two groups that each hold an agency's own analysis: those
    are two gauges of the agency, and only the twins of each go (two TICON
    analyses of neighbouring NOAA gauges may carry one name)."""
    parent, agency = {}, {}

    def find(x):
        if x not in parent:
            parent[x], agency[x] = x, provider(x) is None
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    def join(a, b, place):
        ra, rb = find(a), find(b)
        if ra == rb or (place and agency[ra] and agency[rb]):
            return
        lo, hi = min(ra, rb), max(ra, rb)
        parent[hi] = lo
        agency[lo] = agency[lo] or agency[hi]

    for a, b in sorted(gauge_pairs):
        join(a, b, False)
    for a, b in sorted(place_pairs):
        join(a, b, True)
    out = {}
    for x in parent:
        out.setdefault(find(x), []).append(x)
    return [sorted(g) for g in out.values()]


def preference(rec, flagged):
    """Sort key of a record in its group: the kept one sorts first.
    `flagged` holds the ids the package marks as duplicates or superseded."""
    def day(text, missing):
        return int(text.replace("-", "")) if text and re.match(r"\d{4}-\d\d-\d\d$", text) else missing

    start, end = rec.get("epoch") or (None, None)
    # The later end first, then the earlier start (the longer record); a
    # record without dates after those with them.
    return (rank(rec["id"]), rec["id"] in flagged, rec["type"] != "TH", -day(end, 0), day(start, 99999999),
            rec["id"])


def choose(records, marked=(), flagged=()):
    """{dropped id: kept id} for the twins among the records."""
    by_id = {r["id"]: r for r in records}
    flagged = set(flagged)
    dropped = {}
    for g in groups(*twin_pairs(records, marked)):
        ordered = sorted(g, key=lambda sid: preference(by_id[sid], flagged))
        for sid in ordered[1:]:
            dropped[sid] = ordered[0]
    return dropped
