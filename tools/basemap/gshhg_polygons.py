#!/usr/bin/env python3
"""Turns GSHHG shorelines, as GMT dumps them ("gmt coast -M -W": one
segment per shoreline piece of each storage bin), back into whole polygons
and writes two GeoJSON files:

  LAND.geojson   land polygons (level 1), each with the lakes (level 2) that
                 lie in it as holes;
  COAST.geojson  the shore lines themselves, the only lines a map draws.

    gshhg_polygons.py LEVEL1.txt LEVEL2.txt LAND.geojson COAST.geojson

The pieces of one shoreline meet end to start on the bin edges, so chaining
them by their end points gives each closed shoreline again. A shoreline
that crosses the date line is written once as it runs (longitudes beyond
180 or below -180 where it crosses) and once shifted by 360 degrees, so
that clipping both to -180..180 leaves the two halves; Antarctica, whose
shoreline runs once round the globe, is closed along the south pole. The
caller clips the polygons to the Mercator limit; the polygons' own edges
along the date line, the pole and that limit are not shorelines and are
never drawn, because the map draws the coast from COAST only.
"""
import json
import sys


def read_segments(path):
    segments, current = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(">"):
                current = []
                segments.append(current)
            elif line.strip() and not line.startswith("#"):
                lon, lat = line.split()[:2]
                current.append((float(lon), float(lat)))
    return [s for s in segments if len(s) >= 2]


def key(point):
    # 180 and -180 are one meridian
    return (round(point[0] % 360.0, 6), round(point[1], 6))


def chain(segments):
    """Closed rings from the pieces: closed pieces as they are, open ones
    joined end to start."""
    rings, starts = [], {}
    for s in segments:
        if key(s[0]) == key(s[-1]):
            rings.append(s)
        else:
            starts.setdefault(key(s[0]), []).append(s)
    used = set()
    for first_key, pieces in list(starts.items()):
        for piece in pieces:
            if id(piece) in used:
                continue
            used.add(id(piece))
            ring = list(piece)
            while key(ring[-1]) != key(ring[0]):
                following = [p for p in starts.get(key(ring[-1]), []) if id(p) not in used]
                if not following:
                    break  # an open shoreline: left out
                used.add(id(following[0]))
                ring.extend(following[0][1:])
            if key(ring[-1]) == key(ring[0]):
                rings.append(ring)
    return rings


def unwrap(ring):
    """Longitudes made continuous along the ring."""
    out = [ring[0]]
    for lon, lat in ring[1:]:
        prev = out[-1][0]
        while lon - prev > 180.0:
            lon -= 360.0
        while lon - prev < -180.0:
            lon += 360.0
        out.append((lon, lat))
    return out


def polar_closed(ring):
    """A ring that goes once round the globe (Antarctica), closed along the
    south pole."""
    lo, hi = min(p[0] for p in ring), max(p[0] for p in ring)
    if hi - lo < 359.0 or abs(ring[-1][0] - ring[0][0]) < 1.0:
        return None
    end = ring[-1][0]
    return ring + [(end, -90.0), (ring[0][0], -90.0), ring[0]]


def placed(ring):
    """The ring in -180..180 and, when it crosses the date line, its copy
    shifted by 360 degrees: the clip keeps the right half of each."""
    lo, hi = min(p[0] for p in ring), max(p[0] for p in ring)
    out = [ring]
    if hi > 180.0:
        out.append([(lon - 360.0, lat) for lon, lat in ring])
    if lo < -180.0:
        out.append([(lon + 360.0, lat) for lon, lat in ring])
    return out


def signed_area(ring):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:] + ring[:1])) / 2.0


def oriented(ring, clockwise):
    return ring if (signed_area(ring) < 0) == clockwise else ring[::-1]


def inside(point, ring):
    """Even-odd test."""
    x, y = point
    hit = False
    for (x1, y1), (x2, y2) in zip(ring, ring[1:] + ring[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def bbox(ring):
    xs, ys = [p[0] for p in ring], [p[1] for p in ring]
    return min(xs), min(ys), max(xs), max(ys)


def rounded(ring):
    return [[round(x, 5), round(y, 5)] for x, y in ring]


def main():
    if len(sys.argv) != 5:
        sys.stderr.write("usage: gshhg_polygons.py LEVEL1.txt LEVEL2.txt LAND.geojson COAST.geojson\n")
        return 2
    land_pieces, lake_pieces = read_segments(sys.argv[1]), read_segments(sys.argv[2])
    lands = []
    for ring in chain(land_pieces):
        ring = unwrap(ring)
        closed = polar_closed(ring)
        for r in placed(closed or ring):
            lands.append({"outer": oriented(r, False), "box": bbox(r), "holes": []})
    lakes = 0
    for ring in chain(lake_pieces):
        ring = unwrap(ring)
        for r in placed(ring):
            box = bbox(r)
            for land in lands:
                b = land["box"]
                if b[0] <= box[0] and b[1] <= box[1] and box[2] <= b[2] and box[3] <= b[3] and \
                        inside(r[0], land["outer"]):
                    land["holes"].append(oriented(r, True))
                    lakes += 1
                    break
    features = [{"type": "Feature", "properties": {},
                 "geometry": {"type": "Polygon",
                              "coordinates": [rounded(l["outer"] + l["outer"][:1])] +
                                             [rounded(h + h[:1]) for h in l["holes"]]}}
                for l in lands]
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f)
    # The shore lines: the pieces themselves, level 1 and 2.
    lines = [{"type": "Feature", "properties": {"level": level},
              "geometry": {"type": "LineString", "coordinates": rounded(s)}}
             for level, pieces in ((1, land_pieces), (2, lake_pieces)) for s in pieces]
    with open(sys.argv[4], "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": lines}, f)
    sys.stderr.write("gshhg_polygons.py: %d land polygons, %d lakes, %d shore pieces\n" %
                     (len(features), lakes, len(lines)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
