#!/usr/bin/env python3
"""Turns GSHHG shorelines, as GMT dumps them ("gmt coast -M -W": one
segment per shoreline piece of each storage bin), back into whole polygons
and writes, for each zoom 0 to MAXZOOM, two GeoJSON files into OUTDIR:

  land-Z.geojson   land polygons (level 1), each with the lakes (level 2)
                   that lie in it as holes;
  coast-Z.geojson  the shore lines themselves, the only lines a map draws.

    gshhg_polygons.py LEVEL1.txt LEVEL2.txt MAXZOOM MIN_PIXELS OUTDIR

A zoom's files hold the islands and lakes that cover at least MIN_PIXELS
square pixels at that zoom (Web Mercator, 512-pixel tiles), with their
shores: a speck too small to see is left out of the zooms where it would be
one, and kept from the zoom where it shows.

The pieces of one shoreline meet end to start on the bin edges, so chaining
them by their end points gives each closed shoreline again. A shoreline
that crosses the date line is written once as it runs (longitudes beyond
180 or below -180 where it crosses) and once shifted by 360 degrees, so
that clipping both to -180..180 leaves the two halves; Antarctica, whose
shoreline runs once round the globe, is closed along the south pole. The
caller clips the polygons to the Mercator limit; the polygons' own edges
along the date line, the pole and that limit are not shorelines and are
never drawn, because the map draws the coast from the coast files only.
"""
import json
import math
import os
import sys

# The Mercator limit, where the projection ends.
LIMIT = 85.0511287798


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
    """Closed rings from the pieces, each with the indices of its pieces:
    closed pieces as they are, open ones joined end to start."""
    rings, starts = [], {}
    for i, s in enumerate(segments):
        if key(s[0]) == key(s[-1]):
            rings.append((s, [i]))
        else:
            starts.setdefault(key(s[0]), []).append(i)
    used = set()
    for first_key, pieces in list(starts.items()):
        for piece in pieces:
            if piece in used:
                continue
            used.add(piece)
            ring, members = list(segments[piece]), [piece]
            while key(ring[-1]) != key(ring[0]):
                following = [p for p in starts.get(key(ring[-1]), []) if p not in used]
                if not following:
                    break  # an open shoreline: left out
                used.add(following[0])
                members.append(following[0])
                ring.extend(segments[following[0]][1:])
            if key(ring[-1]) == key(ring[0]):
                rings.append((ring, members))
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


def mercator_area(ring):
    """The ring's area in square pixels at zoom 0 (Web Mercator, a world
    of 512 pixels)."""
    points = []
    for lon, lat in ring:
        lat = max(-LIMIT, min(LIMIT, lat))
        points.append(((lon + 180.0) / 360.0 * 512.0,
                       (1.0 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2.0 * 512.0))
    return abs(signed_area(points))


def first_zoom(ring, max_zoom, min_pixels):
    """The first zoom at which the ring covers min_pixels, or None when it
    stays smaller up to max_zoom."""
    area = mercator_area(ring)
    for z in range(max_zoom + 1):
        if area * 4 ** z >= min_pixels:
            return z
    return None


class Outline:
    """A land's outer ring with its edges filed by latitude band, for a
    quick even-odd test."""
    BAND = 0.25

    def __init__(self, ring):
        self.bands = {}
        for a, b in zip(ring, ring[1:] + ring[:1]):
            lo, hi = min(a[1], b[1]), max(a[1], b[1])
            for band in range(math.floor(lo / self.BAND), math.floor(hi / self.BAND) + 1):
                self.bands.setdefault(band, []).append((a, b))

    def holds(self, point):
        x, y = point
        hit = False
        for (x1, y1), (x2, y2) in self.bands.get(math.floor(y / self.BAND), ()):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit


class LandIndex:
    """The lands filed by the 10-degree cells their boxes cover, so that a
    lake is tested only against the lands whose box can hold it."""
    CELL = 10.0

    def __init__(self, lands):
        self.lands, self.cells, self.outlines = lands, {}, {}
        for i, land in enumerate(lands):
            x0, y0, x1, y1 = land["box"]
            for cx in range(math.floor(x0 / self.CELL), math.floor(x1 / self.CELL) + 1):
                for cy in range(math.floor(y0 / self.CELL), math.floor(y1 / self.CELL) + 1):
                    self.cells.setdefault((cx, cy), []).append(i)

    def holder(self, ring, box):
        """The first land (in their order) whose outer ring holds the ring."""
        x, y = ring[0]
        for i in self.cells.get((math.floor(x / self.CELL), math.floor(y / self.CELL)), ()):
            b = self.lands[i]["box"]
            if b[0] <= box[0] and b[1] <= box[1] and box[2] <= b[2] and box[3] <= b[3]:
                if i not in self.outlines:
                    self.outlines[i] = Outline(self.lands[i]["outer"])
                if self.outlines[i].holds(ring[0]):
                    return self.lands[i]
        return None


def bbox(ring):
    xs, ys = [p[0] for p in ring], [p[1] for p in ring]
    return min(xs), min(ys), max(xs), max(ys)


def rounded(ring):
    return [[round(x, 5), round(y, 5)] for x, y in ring]


def write_json(path, features):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 6:
        sys.stderr.write("usage: gshhg_polygons.py LEVEL1.txt LEVEL2.txt MAXZOOM MIN_PIXELS OUTDIR\n")
        return 2
    land_pieces, lake_pieces = read_segments(sys.argv[1]), read_segments(sys.argv[2])
    max_zoom, min_pixels, out = int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
    used = set()  # (level, index) of the pieces of closed shorelines
    # The shore lines: each closed shoreline as one line, placed as its
    # polygon is (the clip cuts it at the date line) and shown from the
    # zoom its polygon shows at, and the pieces of no closed shoreline
    # throughout. (level, first zoom, line)
    shores = []
    lands = []
    for ring, members in chain(land_pieces):
        ring = unwrap(ring)
        zoom = first_zoom(ring, max_zoom, min_pixels)
        used.update((1, m) for m in members)
        if zoom is None:
            continue
        shores.extend((1, zoom, r) for r in placed(ring))
        closed = polar_closed(ring)
        for r in placed(closed or ring):
            lands.append({"outer": oriented(r, False), "box": bbox(r), "holes": [], "zoom": zoom})
    index = LandIndex(lands)
    lakes = 0
    for ring, members in chain(lake_pieces):
        ring = unwrap(ring)
        used.update((2, m) for m in members)
        zoom = first_zoom(ring, max_zoom, min_pixels)
        for r in placed(ring) if zoom is not None else ():
            land = index.holder(r, bbox(r))
            if land is not None:
                # a lake shows no earlier than the land around it
                hz = max(zoom, land["zoom"])
                land["holes"].append((oriented(r, True), hz))
                shores.append((2, hz, r))
                lakes += 1
    shores.extend((level, 0, s) for level, pieces in ((1, land_pieces), (2, lake_pieces))
                  for i, s in enumerate(pieces) if (level, i) not in used)
    counts = []
    for z in range(max_zoom + 1):
        features = [{"type": "Feature", "properties": {},
                     "geometry": {"type": "Polygon",
                                  "coordinates": [rounded(l["outer"] + l["outer"][:1])] +
                                                 [rounded(h + h[:1]) for h, hz in l["holes"] if hz <= z]}}
                    for l in lands if l["zoom"] <= z]
        write_json(os.path.join(out, "land-%d.geojson" % z), features)
        lines = [{"type": "Feature", "properties": {"level": level},
                  "geometry": {"type": "LineString", "coordinates": rounded(line)}}
                 for level, sz, line in shores if sz <= z]
        write_json(os.path.join(out, "coast-%d.geojson" % z), lines)
        counts.append("%d/%d" % (len(features), len(lines)))
    sys.stderr.write("gshhg_polygons.py: %d land polygons, %d lakes; polygons/shore lines by zoom %s\n" %
                     (len(lands), lakes, " ".join(counts)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
