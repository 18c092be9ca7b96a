"""Reads the station file of the public tide database package (a FlatBuffers
buffer with the file identifier "TCDB") without its schema: the field
numbers below are those of the package's own reader and type declarations
(dist/node/index.js and index.d.ts, whose names are given beside them), and
reader_check.py compares every station this reader gives with what the
package's own reader gives for it.

Only the fields the converter uses are read. Every table access goes
through the buffer's own vtables, so a field the buffer leaves out gives its
default (absent text, 0, or the default named here).
"""

import struct

# Root table
ROOT_VERSION, ROOT_STATIONS, ROOT_CONSTITUENTS, ROOT_DATUMS = 0, 1, 2, 3

# Station table
(ST_ID, ST_NAME, ST_IS_CURRENT, ST_IS_SUBORDINATE, ST_LAT, ST_LON, ST_TIMEZONE, ST_REGION, ST_COUNTRY,
 ST_CONTINENT) = range(10)
ST_HARMONICS, ST_DATUMS, ST_CHART_DATUM = 13, 14, 16
ST_TIDE_OFFSETS, ST_CURRENT = 17, 18
ST_EPOCH, ST_QUALITY, ST_SOURCE, ST_LICENSE, ST_NOTE, ST_ATTRIBUTION = 19, 20, 21, 22, 23, 24
ST_PLACE, ST_COUNTRY_CODE, ST_CONTEXT = 25, 27, 28

# Epoch of the analysis: first and last day of the record ("YYYY-MM-DD")
EP_START, EP_END = 0, 1
# Quality record: a flag ("duplicate", "superseded", "datum", ...) and, for
# "duplicate", the id of the station whose record this one repeats
QU_FLAG, QU_OF = 2, 3

# Subordinate tide offsets (times in minutes, heights in metres): reference,
# time.high, time.low, height.type (1 "fixed", else "ratio"), height.high, height.low
TO_REFERENCE, TO_TIME_HIGH, TO_TIME_LOW, TO_HEIGHT_FIXED, TO_HEIGHT_HIGH, TO_HEIGHT_LOW = range(6)

# Current data (directions in degrees true, mean in knots): flood_direction,
# ebb_direction, mean_flow, offsets; a value of 0 is not stored, so whether a
# value is given is told by its flag (flood_direction 7, ebb_direction 8,
# mean_flow 9), not by the field's presence
CU_FLOOD_DIR, CU_EBB_DIR, CU_MEAN, CU_OFFSETS = 0, 1, 2, 4
CU_FLOOD_DIR_MISSING, CU_EBB_DIR_MISSING, CU_MEAN_MISSING = 7, 8, 9
# Subordinate current offsets (times in minutes, speed ratios): reference,
# slack_before_flood, slack_before_ebb, flood_time (maximum flood), ebb_time
# (maximum ebb), flood_speed_ratio, ebb_speed_ratio; then a flag per value
# that the value is not given
(CO_REFERENCE, CO_TIME_SLACK_BEFORE_FLOOD, CO_TIME_SLACK_BEFORE_EBB, CO_TIME_MAX_FLOOD, CO_TIME_MAX_EBB,
 CO_RATIO_FLOOD, CO_RATIO_EBB) = range(7)
CO_RATIO_FLOOD_MISSING, CO_RATIO_EBB_MISSING = 11, 12

# Source and licence tables
SO_NAME, SO_ID, SO_URL = 0, 1, 2
LI_TYPE, LI_URL, LI_COMMERCIAL = 0, 1, 3


class Buffer:
    def __init__(self, data):
        if len(data) < 8 or data[4:8] != b"TCDB":
            raise ValueError("not a TCDB station file")
        self.b = data
        self.root = self.u32(0)

    def u32(self, o):
        return struct.unpack_from("<I", self.b, o)[0]

    def i32(self, o):
        return struct.unpack_from("<i", self.b, o)[0]

    def field(self, t, k):
        """Position of field k of the table at t, or None when absent."""
        vt = t - self.i32(t)
        vlen = struct.unpack_from("<H", self.b, vt)[0]
        if 4 + 2 * k >= vlen:
            return None
        off = struct.unpack_from("<H", self.b, vt + 4 + 2 * k)[0]
        return t + off if off else None

    def table(self, t, k):
        p = self.field(t, k)
        return None if p is None else p + self.u32(p)

    def text(self, t, k):
        p = self.field(t, k)
        if p is None:
            return None
        s = p + self.u32(p)
        n = self.u32(s)
        return self.b[s + 4:s + 4 + n].decode("utf-8")

    def f64(self, t, k, default=0.0):
        p = self.field(t, k)
        return default if p is None else struct.unpack_from("<d", self.b, p)[0]

    def f32(self, t, k, default=0.0):
        p = self.field(t, k)
        return default if p is None else struct.unpack_from("<f", self.b, p)[0]

    def int32(self, t, k, default=0):
        p = self.field(t, k)
        return default if p is None else self.i32(p)

    def u8(self, t, k, default=0):
        p = self.field(t, k)
        return default if p is None else self.b[p]

    def present(self, t, k):
        return self.field(t, k) is not None

    def given(self, t, k, missing_flag):
        """Whether the value of field k is given: its flag missing_flag is not set."""
        return self.u8(t, missing_flag) != 1

    def vector(self, t, k):
        """(start of the elements, count), or (None, 0)."""
        p = self.field(t, k)
        if p is None:
            return None, 0
        v = p + self.u32(p)
        return v + 4, self.u32(v)

    def tables(self, t, k):
        start, n = self.vector(t, k)
        return [start + 4 * i + self.u32(start + 4 * i) for i in range(n)]

    def strings(self, t, k):
        out = []
        for s in self.tables(t, k):
            n = self.u32(s)
            out.append(self.b[s + 4:s + 4 + n].decode("utf-8"))
        return out

    def structs(self, t, k, fmt):
        start, n = self.vector(t, k)
        size = struct.calcsize(fmt)
        return [struct.unpack_from(fmt, self.b, start + size * i) for i in range(n)]


def f32round(v):
    """A 32-bit float as the shortest decimal that reads back to it."""
    for digits in range(6, 10):
        text = "%.*g" % (digits, v)
        if struct.unpack("<f", struct.pack("<f", float(text)))[0] == v:
            return float(text)
    return v


class Database:
    """The stations of a TCDB file as plain dictionaries."""

    def __init__(self, data):
        self.buf = Buffer(data)
        r = self.buf.root
        self.version = self.buf.text(r, ROOT_VERSION)
        self.constituent_names = self.buf.strings(r, ROOT_CONSTITUENTS)
        self.datum_names = self.buf.strings(r, ROOT_DATUMS)

    def stations(self):
        buf = self.buf
        for t in buf.tables(buf.root, ROOT_STATIONS):
            yield self._station(t)

    def _station(self, t):
        b = self.buf
        s = {
            "id": b.text(t, ST_ID),
            "name": b.text(t, ST_NAME),
            "current": b.u8(t, ST_IS_CURRENT) == 1,
            "subordinate": b.u8(t, ST_IS_SUBORDINATE) == 1,
            "latitude": b.f64(t, ST_LAT),
            "longitude": b.f64(t, ST_LON),
            "timezone": b.text(t, ST_TIMEZONE),
            "country": b.text(t, ST_COUNTRY),
            "countryCode": b.text(t, ST_COUNTRY_CODE),
            # The nearest place, the water body or district, the region.
            "places": [x for x in (b.text(t, ST_PLACE), b.text(t, ST_CONTEXT), b.text(t, ST_REGION)) if x],
            "chartDatum": b.text(t, ST_CHART_DATUM),
            "note": b.text(t, ST_NOTE),
            "attribution": b.text(t, ST_ATTRIBUTION),
        }
        s["harmonics"] = [(self.constituent_names[i], f32round(a), f32round(p))
                          for i, a, p in b.structs(t, ST_HARMONICS, "<Iff")]
        s["datums"] = {self.datum_names[i]: f32round(v) for i, v in b.structs(t, ST_DATUMS, "<If")}
        ep = b.table(t, ST_EPOCH)
        s["epoch"] = None if ep is None else (b.text(ep, EP_START), b.text(ep, EP_END))
        qu = b.table(t, ST_QUALITY)
        s["quality"] = {"flag": None if qu is None else b.text(qu, QU_FLAG),
                        "of": None if qu is None else b.text(qu, QU_OF)}
        src = b.table(t, ST_SOURCE)
        s["source"] = None if src is None else {"name": b.text(src, SO_NAME), "id": b.text(src, SO_ID),
                                                "url": b.text(src, SO_URL)}
        lic = b.table(t, ST_LICENSE)
        s["license"] = None if lic is None else {"type": b.text(lic, LI_TYPE), "url": b.text(lic, LI_URL),
                                                 "commercial": b.u8(lic, LI_COMMERCIAL) == 1}
        off = b.table(t, ST_TIDE_OFFSETS)
        if off is not None:
            s["tideOffsets"] = {
                "reference": b.text(off, TO_REFERENCE),
                "timeHigh": b.int32(off, TO_TIME_HIGH), "timeLow": b.int32(off, TO_TIME_LOW),
                "fixed": b.u8(off, TO_HEIGHT_FIXED) == 1,
                "heightHigh": f32round(b.f32(off, TO_HEIGHT_HIGH)),
                "heightLow": f32round(b.f32(off, TO_HEIGHT_LOW)),
                "heightsGiven": b.present(off, TO_HEIGHT_HIGH) and b.present(off, TO_HEIGHT_LOW),
            }
        cur = b.table(t, ST_CURRENT)
        if cur is not None:
            c = {
                "floodDir": f32round(b.f32(cur, CU_FLOOD_DIR)) if b.given(cur, CU_FLOOD_DIR,
                                                                           CU_FLOOD_DIR_MISSING) else None,
                "ebbDir": f32round(b.f32(cur, CU_EBB_DIR)) if b.given(cur, CU_EBB_DIR, CU_EBB_DIR_MISSING) else None,
                "mean": f32round(b.f32(cur, CU_MEAN)),
            }
            co = b.table(cur, CU_OFFSETS)
            if co is not None:
                c["offsets"] = {
                    "reference": b.text(co, CO_REFERENCE),
                    "floodBegins": b.int32(co, CO_TIME_SLACK_BEFORE_FLOOD),
                    "maxFlood": b.int32(co, CO_TIME_MAX_FLOOD),
                    "ebbBegins": b.int32(co, CO_TIME_SLACK_BEFORE_EBB),
                    "maxEbb": b.int32(co, CO_TIME_MAX_EBB),
                    "ratioFlood": f32round(b.f32(co, CO_RATIO_FLOOD)) if b.given(co, CO_RATIO_FLOOD,
                                                                                CO_RATIO_FLOOD_MISSING) else None,
                    "ratioEbb": f32round(b.f32(co, CO_RATIO_EBB)) if b.given(co, CO_RATIO_EBB,
                                                                            CO_RATIO_EBB_MISSING) else None,
                }
            s["currentData"] = c
        return s
