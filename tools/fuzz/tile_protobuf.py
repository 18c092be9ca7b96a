"""The protocol-buffer pieces of a vector tile, for the seed writers of the
tile fuzz targets."""


def varint(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def field(number, wire, payload):
    key = varint((number << 3) | wire)
    if wire == 2:
        return key + varint(len(payload)) + payload
    return key + payload


def zigzag(v):
    return (v << 1) ^ (v >> 31) if v >= 0 else ((-v) << 1) - 1


def packed(values):
    return b"".join(varint(v) for v in values)


# The commands of a geometry: each ring a MoveTo, a LineTo of the rest and,
# when `close`, a ClosePath; `points`: one MoveTo for every point.
def geometry(rings, close, points=False):
    out, cx, cy = [], 0, 0
    if points:  # one MoveTo for every point
        out.append(1 | (sum(len(r) for r in rings) << 3))
        for ring in rings:
            for x, y in ring:
                out += [zigzag(x - cx), zigzag(y - cy)]
                cx, cy = x, y
        return out
    for ring in rings:
        for k, (x, y) in enumerate(ring):
            if k == 0:
                out.append(1 | (1 << 3))
            elif k == 1:
                out.append(2 | ((len(ring) - 1) << 3))
            out += [zigzag(x - cx), zigzag(y - cy)]
            cx, cy = x, y
        if close:
            out.append(7 | (1 << 3))
    return out
