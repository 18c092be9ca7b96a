#!/usr/bin/env python3
"""Writes the seeds of the chart tile fuzz target into seeds_chart_tile/: three
header bytes (zoom, depth shading and weather kind; the search point) and a
version-2 vector tile whose layers carry what the chart symbology reads:
light sectors (sound, short and unreadable instructions), depth and other
areas with colour, pattern, opacity and priority texts, styled lines, download
grid cells and weather samples."""
import os
import struct

from tile_protobuf import field, geometry, varint


def value(v):
    if isinstance(v, str):
        return field(1, 2, v.encode())
    if isinstance(v, float):
        return field(3, 1, struct.pack("<d", v))
    return field(4, 0, varint(v))


def layer(name, features, extent=8192):
    """features: (geometry type, {key: value}, rings)."""
    keys, values, out = [], [], b""
    for fid, (gtype, props, rings) in enumerate(features, 1):
        tags = []
        for k, v in props.items():
            if k not in keys:
                keys.append(k)
            if v not in values:
                values.append(v)
            tags += [keys.index(k), values.index(v)]
        geom = geometry(rings, gtype == 3, gtype == 1)
        out += field(2, 2, field(1, 0, varint(fid)) + field(2, 2, b"".join(varint(t) for t in tags))
                     + field(3, 0, varint(gtype)) + field(4, 2, b"".join(varint(g) for g in geom)))
    return field(3, 2, field(15, 0, varint(2)) + field(1, 2, name.encode()) + out
                 + b"".join(field(3, 2, k.encode()) for k in keys)
                 + b"".join(field(4, 2, value(v)) for v in values) + field(5, 0, varint(extent)))


def square(x, y, w):
    return [[(x, y), (x + w, y), (x + w, y + w), (x, y + w)]]


seeds = {
    "lights.bin": (bytes([12, 128, 128]), layer("lights", [
        (1, {"type": "LIGHTS", "carc": "#000000,1,#FF0000,4,0,120,10,20", "real0": 12}, [[(4096, 4096)]]),
        (1, {"type": "LIGHTS", "carc": "#000000,1,#00FF00,4,120,240,3,4"}, [[(4100, 4090)]]),
        (1, {"type": "LIGHTS", "carc": "#000000,1,#FF0000,4,0,120"}, [[(10, 10)]]),
        (1, {"type": "LIGHTS", "carc": "#zz,x,#FF0000,4,350,10,2,1e9"}, [[(20, 20)]]),
        (1, {"carc": "#000000,1,#FF0000,4,0,120,10,20"}, [[(1, 1), (2, 2)]]),
    ])),
    "areas.bin": (bytes([0x10 | 9, 64, 64]), layer("depare", [
        (3, {"type": "DEPARE", "real0": 2.4, "real1": 10.0, "color": "@c_DEPVS", "priority": "3"},
         square(0, 0, 4096)),
        (3, {"type": "DRGARE", "real0": "5.2", "color": "#123456", "opacity": "0.5", "pattern": "DIAMOND1",
             "priority": "x"}, square(4096, 0, 4096)),
        (3, {"type": "LNDARE", "color": "@land", "opacity": "2"},
         [[(0, 4096), (8191, 4096), (8191, 8191), (0, 8191)], [(100, 5000), (100, 6000), (900, 6000)]]),
    ])),
    "lines.bin": (bytes([14, 10, 200]), layer("lines", [
        (2, {"type": "DEPCNT", "color": "#ff0000", "dlen": "4", "dgap": "2", "width": "1.5", "lpriority": "2",
             "real0": 10.0}, [[(0, 0), (8000, 8000)]]),
        (2, {"color": "@c_DEPDW", "width": "-3", "dlen": "nan", "lpriority": "1"},
         [[(0, 8000), (4000, 100), (8000, 8000)]]),
        (2, {"type": "CBLOHD", "color": "#00f", "dgap": "1e30"}, [[(10, 10), (20, 20)], [(30, 30), (40, 40)]]),
    ])),
    "grid.bin": (bytes([7, 100, 100]), layer("grid", [
        (3, {"dsn": "q%d" % (4 * c + r), "st": "avail" if (c + r) % 3 else "Avail"},
         square(c * 2048, r * 2048, 2047)) for c in range(4) for r in range(4)
    ])),
    "weather.bin": (bytes([(1 << 5) | 4, 0, 0]), layer("wind", [
        (1, {"spd": i * 100 if i % 3 else float(i) / 3}, [[(i * 800, i * 800)]]) for i in range(10)
    ] + [(1, {"spd": "calm"}, [[(1, 1)]]), (1, {"spd": 5}, [[(1, 1), (2, 2)]])], 4096)),
}
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds_chart_tile")
os.makedirs(here, exist_ok=True)
for name, (header, tile) in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(header + tile)
