"""A minimal vector tile encoder (the protobuf tile format, version 2) for
point features with text properties."""


def _varint(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def _key(field, wire):
    return _varint((field << 3) | wire)


def _bytes(field, data):
    return _key(field, 2) + _varint(len(data)) + data


def _uint(field, v):
    return _key(field, 0) + _varint(v)


def _zigzag(v):
    return (v << 1) ^ (v >> 31)


def _packed(field, values):
    return _bytes(field, b"".join(_varint(v) for v in values))


def encode_points(layers, extent=4096):
    """layers: {name: [((x, y), {key: text}), ...]} -> tile bytes."""
    tile = bytearray()
    for name, features in layers.items():
        keys, values = {}, {}
        body = bytearray()
        for fid, ((x, y), props) in enumerate(features, start=1):
            tags = []
            for k, v in props.items():
                tags.append(keys.setdefault(k, len(keys)))
                tags.append(values.setdefault(v, len(values)))
            geometry = [(1 & 0x7) | (1 << 3), _zigzag(x), _zigzag(y)]  # MoveTo, one point
            feature = _uint(1, fid) + _packed(2, tags) + _uint(3, 1) + _packed(4, geometry)
            body += _bytes(2, feature)
        layer = _uint(15, 2) + _bytes(1, name.encode("utf-8")) + bytes(body)
        for k in keys:
            layer += _bytes(3, k.encode("utf-8"))
        for v in values:
            layer += _bytes(4, _bytes(1, v.encode("utf-8")))  # string_value
        layer += _uint(5, extent)
        tile += _bytes(3, layer)
    return bytes(tile)
