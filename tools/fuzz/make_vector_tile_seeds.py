#!/usr/bin/env python3
"""Writes version1.mvt into vector_tile_seeds/: a version-1 layer with a
self-intersecting polygon, a polygon with a hole, points, a line and values
of every kind, for the vector tile fuzz target. The other seeds are copies of
the GDAL-made test tiles."""
import os
import struct

from tile_protobuf import field, geometry, packed, varint, zigzag


def feature(fid, gtype, tags, geom):
    return (field(1, 0, varint(fid)) + field(2, 2, packed(tags)) + field(3, 0, varint(gtype))
            + field(4, 2, packed(geom)))


values = [field(1, 2, b"x"), field(2, 5, struct.pack("<f", 1.5)), field(3, 1, struct.pack("<d", -2.5)),
          field(4, 0, varint(7)), field(5, 0, varint(2**64 - 1)), field(6, 0, varint(zigzag(-3))),
          field(7, 0, varint(1))]
keys = [b"name", b"depth", b"a", b"b", b"c", b"d", b"e"]
features = [
    feature(1, 3, [0, 0, 1, 1], geometry([[(0, 0), (100, 100), (100, 0), (0, 100)]], True)),
    feature(2, 3, [2, 2, 3, 3], geometry([[(0, 0), (400, 0), (400, 400), (0, 400)],
                                          [(100, 100), (100, 200), (200, 200), (200, 100)]], True)),
    feature(3, 1, [4, 4, 5, 5, 6, 6], geometry([[(5, 5)], [(6, 6)]], False)),
    feature(4, 2, [0, 0], geometry([[(0, 0), (10, 10), (20, 0)]], False)),
]
layer = (field(15, 0, varint(1)) + field(1, 2, b"v1") + b"".join(field(2, 2, f) for f in features)
         + b"".join(field(3, 2, k) for k in keys) + b"".join(field(4, 2, v) for v in values)
         + field(5, 0, varint(4096)))
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "vector_tile_seeds", "version1.mvt"), "wb") as f:
    f.write(field(3, 2, layer))
