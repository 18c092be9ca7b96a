#!/usr/bin/env python3
"""Writes the seed folders of the GeoJSON, archive, magnetic model, server
reply, tide database, options, chart files, offline region, identity files,
first start, map widget call, track index, store files, cache and asset,
chart store, source list and label text fuzz targets. The other files in
those folders are inputs the fuzzers found faults with, kept as found."""
import gzip as _gzip, io, os, struct, sys, zipfile, zlib

class gzip:
    """gzip streams without a time stamp, so the seeds come out the same."""
    @staticmethod
    def compress(data):
        return _gzip.compress(data, mtime=0)

here = os.path.dirname(os.path.abspath(__file__))
wmm_path = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/wmm/WMM2025.COF"

def put(folder, name, data):
    path = os.path.join(here, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())

# GeoJSON documents: every geometry type, features, properties and ids.
g = "seeds_geojson"
put(g, "point.json", '{"type":"Point","coordinates":[-122.4,37.8]}')
put(g, "feature_collection.json",
    '{"type":"FeatureCollection","features":['
    '{"type":"Feature","id":7,"properties":{"name":"buoy","depth":12.5,"lit":true,"tags":["a",1,null],'
    '"o":{"k":"v"}},"geometry":{"type":"Point","coordinates":[1.5,50.2]}},'
    '{"type":"Feature","id":"w1","properties":null,"geometry":{"type":"LineString",'
    '"coordinates":[[179.5,10],[-179.5,10.5],[-178,11]]}},'
    '{"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":'
    '[[[0,0],[10,0],[10,10],[0,10],[0,0]],[[2,2],[2,4],[4,4],[2,2]]]}},'
    '{"type":"Feature","properties":{"p":-3},"geometry":{"type":"Point","coordinates":[1.5001,50.2001]}},'
    '{"type":"Feature","properties":{"p":4},"geometry":{"type":"Point","coordinates":[1.49,50.21]}}]}')
put(g, "multi.json",
    '{"type":"GeometryCollection","geometries":[{"type":"MultiPoint","coordinates":[[0,0],[1,1]]},'
    '{"type":"MultiLineString","coordinates":[[[0,0],[1,2]],[[3,3],[4,5],[6,6]]]},'
    '{"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]]]}]}')
put(g, "feature_members_any_order.json",
    '{"properties":{"a":1e300,"b":-0.0,"c":"\\u00e9\\n"},"geometry":{"coordinates":[[0,85.1],[0,-85.1],[360,0]],'
    '"type":"LineString"},"bbox":[0,0,1,1],"type":"Feature","id":1.5}')
put(g, "bad_nesting.json", '{"type":"Feature","geometry":null,"properties":{"x":[[[[[[[[1]]]]]]]]}}')
put(g, "repeated_member.json", '{"type":"Point","type":"Point","coordinates":[1,2]}')
# Coordinate reference systems of documents older than the current standard:
# one of longitude and latitude, and projected ones at every level.
put(g, "crs_lon_lat.json",
    '{"type":"FeatureCollection","crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:OGC:1.3:CRS84"}},'
    '"features":[{"type":"Feature","properties":{"n":null},"geometry":{"type":"Point","coordinates":[10,54]}}]}')
put(g, "crs_projected.json",
    '{"type":"FeatureCollection","features":[{"type":"Feature","crs":{"type":"EPSG","properties":{"code":32632}},'
    '"geometry":{"type":"Point","crs":{"type":"link","properties":{"href":"x"}},"coordinates":[500000,6e6]}}],'
    '"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::3857"}}}')

# Compressed data; the first byte picks the reader (see archive_fuzzer.cpp).
a = "seeds_archive"
text = b"depth contour " * 200
put(a, "gzip.bin", b"\x00" + gzip.compress(text))
put(a, "zlib.bin", b"\x00" + zlib.compress(text))
put(a, "gzip_truncated.bin", b"\x00" + gzip.compress(text)[:-9])
put(a, "gzip_two_members.bin", b"\x00" + gzip.compress(b"one") + gzip.compress(b"two"))
def varint(v):
    out = b""
    while True:
        b = v & 0x7f
        v >>= 7
        if v:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])
def field(num, wire, payload):
    key = varint((num << 3) | wire)
    if wire == 2:
        return key + varint(len(payload)) + payload
    return key + payload
feature = field(1, 0, varint(1)) + field(3, 0, varint(1)) + field(4, 2, varint(9) + varint(50) + varint(34))
layer = field(15, 0, varint(2)) + field(1, 2, b"soundg") + field(2, 2, feature) + field(5, 0, varint(4096))
tile = field(3, 2, layer)
put(a, "vector_tile.bin", b"\x01" + tile)
put(a, "vector_tile_gzip.bin", b"\x01" + gzip.compress(tile))
png = (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
png += struct.pack(">I", zlib.crc32(png[12:29]) & 0xffffffff)
idat = zlib.compress(b"\x00\xff\x00\x00\xff")
png += struct.pack(">I", len(idat)) + b"IDAT" + idat + struct.pack(">I", zlib.crc32(b"IDAT" + idat) & 0xffffffff)
png += struct.pack(">I", 0) + b"IEND" + struct.pack(">I", zlib.crc32(b"IEND") & 0xffffffff)
put(a, "raster_tile.bin", b"\x02" + png)
def zipped(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 3, 5, 12, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()
files = [("charts/US_7_24_49.mbtiles", b"SQLite format 3\x00" + b"\x00" * 80), ("readme.txt", b"chart\n")]
put(a, "zip_download.bin", b"\x03" + zipped(files))
put(a, "zip_stored_chart.bin", b"\x04" + zipped(files, zipfile.ZIP_STORED))
put(a, "zip_dotdot.bin", b"\x03" + zipped([("../escape.txt", b"x")]))
put(a, "zip_empty.bin", b"\x04" + zipped([]))
put(a, "zip_folder_only.bin", b"\x03" + zipped([("folder/", b"")]))

# Magnetic model files: the real one, cut short, and with a damaged line.
w = "seeds_wmm"
with open(wmm_path, "rb") as f:
    wmm = f.read()
lines = wmm.decode().splitlines(keepends=True)
put(w, "degree3.cof", "".join(lines[:10]) + "999999999999999999999999999999999999999999999999\n" +
    "999999999999999999999999999999999999999999999999\n")
put(w, "full.cof", wmm)
put(w, "truncated.cof", "".join(lines[:40]))
put(w, "damaged_line.cof", "".join(lines[:5]) + "  3  1   abc\n" + "".join(lines[6:12]))
# The coefficient file with a geoid heights file after "@@geoid".
degree3 = "".join(lines[:10]) + "999999999999999999999999999999999999999999999999\n" * 2
put(w, "degree3_geoid.cof", degree3 + "@@geoid\n12.5\n-3.25\n 7 \r\n\n")
put(w, "degree3_geoid_damaged.cof", degree3 + "@@geoid\n1.5\nnorth\n3\n")

# Server replies and the files they leave; the first byte picks the reader.
r = "seeds_server_reply"
put(r, "tileset_wind.json", b"\x00" + b'{"updateTime":"run-7","tiles":["http://x/{z}/{x}/{y}.pbf"],'
    b'"predcolmap":[["1709640000","w0","d0"],["1709643600","w1","d1"],null,7,["1709647200"]]}')
put(r, "tileset_prec.json", bytes([0 + 14 * 2]) + b'{"updateTime":"u","predcolmap_prec":[["1709650000","p0",""],["x1","p1"]]}')
put(r, "lake.json", b"\x01" + b'{"updateTime":"u1","tiles":[]}')
put(r, "high_low.xml", b"\x02" + b'<?xml version="1.0"?><datainfo><stationname>San Francisco</stationname>'
    b"<dataUnits>feet</dataUnits><Timezone>LST/LDT</Timezone><data>"
    b"<item><date>2024/03/07</date><day> Thu </day><time>03:12 AM</time><pred>5.81</pred><highlow>h</highlow></item>"
    b"<item><date>2024-03-07</date><day>Thu</day><time>9:40 AM</time><pred>-0.5</pred><highlow> L </highlow></item>"
    b"<item><date>2024-12-25</date><time>1:00 PM</time><pred>4</pred></item></data></datainfo>")
put(r, "high_low_error.xml", b"\x02" + b"<error><code>3</code><message>Station not found</message></error>")
currents = (b'<?xml version="1.0"?><currentpredictionsinfo><stationName>Golden Gate</stationName><unit>knots</unit>'
    b'<item type="flood"><timeStamp>2024-03-30T23:30:00</timeStamp><CS>3.2</CS><CD>65</CD></item>'
    b'<item type="ebb"><timeStamp>2024-03-30T23:30:00Z</timeStamp><CS>-2.5</CS><CD></CD></item>'
    b'<item type="slack"><timeStamp>2024-03-30T05:07:59Z</timeStamp><CS>0</CS></item>'
    b"</currentpredictionsinfo>")
put(r, "currents.xml", b"\x03" + currents)
put(r, "currents_local.xml.gz", bytes([3 + 14]) + gzip.compress(currents))
table = b"id,name,lon,lat,kind\n9414290\nSan Francisco\n-122.465\n37.8067\nR\n9414750\nAlameda\nnot-a-number\n37.772\nR\n"
put(r, "station_table.stn", b"\x04" + table)
put(r, "station_table_currents.stn.gz", bytes([4 + 14]) + gzip.compress(table))
put(r, "key_values.top", b"\x05" + b"key,value\r\nwestcoast.lst\r\nWest Coast\r\neastcoast.stn\r\nEast Coast\r\n")
put(r, "headers.txt", b"\x06" + b"Cache-Control: max-age=3600, must-revalidate\nExpires: Sun, 06 Nov 1994 08:49:37 GMT\n"
    b"Last-Modified: Tuesday, 05-Mar-24 12:00:00 GMT\nETag: \"abc\"\nRetry-After: 120\n"
    b"X-Rate-Limit-Reset: 1709650000\nX-Tile-Redirect: notfound:7/18/40:2\n")
put(r, "headers_redirect.txt", b"\x06" + b"x-tile-redirect: 6/9/20\nretry-after: Wed, 21 Oct 2015 07:28:00 GMT\n"
    b"cache-control: no-cache, max-age=99999999999999999999\n")
put(r, "chart_index.xml", b"\x07" + b'<table><entry key="US_7_24_49" value=""><![CDATA[7_24_49]]></entry>'
    b'<entry key="a&amp;b" value="v"><![CDATA[x]]]]><![CDATA[>y]]></entry></table>')
put(r, "chart_keys.xml", bytes([8]) + b'<keydsn key="ROOT" dsn="r"><keydsn key="US_1" dsn="1"/><x><keydsn key="US_2" dsn="2"/>'
    b'</x><keydsn key="" dsn="3"/><keydsn key="US_4"/></keydsn>')
put(r, "part_list.xml", bytes([9]) + b'<r type="qovsqlite" usetoken="true"><db type="other" tablename="t" zcol="z" xcol="x" '
    b'ycol="y" datacol="d"><part val="a" size="120" tokenurl="http://h/a"/></db><part val="b.zip" size="7"/></r>')
put(r, "part_list_error.xml", bytes([9]) + b"<error>No such chart</error>")
put(r, "search.xml", bytes([10]) + b"<r><error><b>x</b></error><Q><CN>Harbour</CN><SC>25000</SC><XCENTROID>10.25</XCENTROID>"
    b"<YCENTROID>54.5</YCENTROID><ST>x</ST><F/><POLYGON>p</POLYGON></Q><Q><CN>Bay</CN><XCENTROID>-70</XCENTROID>"
    b"<YCENTROID>41</YCENTROID></Q></r>")
put(r, "route_leg.xml", bytes([11]) + b"<r><coordinates>-122.5,37.8,-122.4,37.81,-122.3,37.83,-122.2,37.9</coordinates>"
    b"<drval1>3.0,1.0,3.0</drval1></r>")
put(r, "route_leg_error.xml", bytes([11]) + b"<r><error>No route found</error></r>")
put(r, "tilejson.json", bytes([12]) + b'{"tilejson":"2.2.0","tiles":["https://tiles.example/{z}/{x}/{y}.pbf"],'
    b'"minzoom":0,"maxzoom":14,"bounds":[-180,-85,180,85],"scheme":"tms","attribution":"a","vector_layers":[]}')
put(r, "favourites.txt", bytes([13]) + b"0\nTS\n5\n9414290\nSan Francisco\n-122.465\n37.8067\nR\n"
    b"AC\n5\nSFB1201\nGolden Gate\n-122.48\n37.81\nC\nXX\n5\n")

# Tide database edits (see tide_db_fuzzer.cpp): station, days and units, then edits.
t = "seeds_tide_db"
for i, station in enumerate(["REF", "SUB", "CUR", "UKPORT", "UKSEAS", "UKPRE", "STREAM"]):
    put(t, "station_%s.bin" % station.lower(), bytes([i, 1 + 3]))
put(t, "text_in_number_list.bin", bytes([0, 0, 0, 0, 0, 2, 7]) + b"1 2 abc")
put(t, "huge_real.bin", bytes([1, 2, 0, 90, 0, 1]) + struct.pack(">d", 1e308))
put(t, "copy_and_delete.bin", bytes([3, 0, 1, 3, 0, 2, 5, 1]))
put(t, "null_cell.bin", bytes([4, 5, 0, 60, 0, 4]))
many = bytearray([0, 2])
for i in range(40):
    many += bytes([0, (7 * i + 3) % 256, i % 5, i % 5]) + (struct.pack(">d", 10.0 ** (i - 20)) if i % 5 < 2 else b"\x02ab")
put(t, "many_edits.bin", bytes(many))
put(t, "blob_cell.bin", bytes([6, 1, 0, 100, 0, 3, 4]) + b"\x00\x01\x02\x03")

# Options and map view files; the first byte picks the reader.
o = "seeds_options"
put(o, "options.xml", b"\x00" + b'<options  units="2" dfsize="1.5" tidestation="9414290" >'
    b"<email>a@example.org</email><who>boat</who><bsk>night</bsk>"
    b'<gps><nmea_service type="udp" port="10110"/></gps><ais></ais><apil></apil></options>')
put(o, "options_deep.xml", b"\x00" + b"<options>" + b"<a>" * 40 + b"</a>" * 40 + b"</options>")
put(o, "map_state.xml", b"\x01" + b'<pers_state  lat="37.812" lon="-122.48" z="5.49" dir="0" pitch="0" ></pers_state>')
put(o, "map_state_bad.xml", b"\x01" + b'<pers_state lat="91" lon="x" z="5" dir="0" pitch="0"/>')

# The chart index (first byte even) and the record of chart files (odd).
c = "seeds_chart_files"
put(c, "index.xml", b"\x00" + b'<table><entry key="US_7_24_49" value=""><![CDATA[7_24_49]]></entry>'
    b'<entry key="CA_1" value="v"><![CDATA[a]]]]><![CDATA[>b]]></entry></table>')
put(c, "index_empty.xml", b"\x00" + b"<table></table>")
put(c, "index_cut.xml", b"\x00" + b'<table><entry key="US_1" value="">')
put(c, "index_reference.xml", b"\x00" + b'<table><entry key="K&#x9;&amp;" value="&#1;"><![CDATA[n]]></entry></table>')
put(c, "record.json", b"\x01" + b'{"US_7_24_49":["charts/a.db","charts/b.mbtiles"],"CA_1":["x.db","qovraster.db"]}')
put(c, "record_odd_values.json", b"\x01" + b'{"K":[1,null,"a.db",["b"]],"L":"x.db","":[""]}')
put(c, "record_escape.json", b"\x01" + b'{"K":["../../outside.db","/abs.db","basemap.db-journal"]}')
put(c, "record_not_object.json", b"\x01" + b'["a.db"]')

# Offline region cells: storage kinds, then the definition, NUL, the metadata.
r = "seeds_offline_region"
sound = b'{"style_url":"asset://styles/nautical-v6.json","bounds":[47.5,-122.5,47.7,-122.3],' \
        b'"min_zoom":8.0,"max_zoom":12.0,"pixel_ratio":1.0}'
put(r, "sound.bin", b"\x00" + sound + b"\x00" + b'{"name":"Puget"}')
put(r, "blobs.bin", bytes([1 + 5 * 1]) + sound + b"\x00" + b"\x00\x01\xff")
put(r, "no_max_zoom.bin", b"\x00" + b'{"style_url":"s","bounds":[-10,-10,10,10],"min_zoom":0.0,"pixel_ratio":2.0}\x00')
put(r, "bad_zooms.bin", b"\x00" + b'{"style_url":"s","bounds":[0,0,1,1],"min_zoom":9.0,"max_zoom":3.0,"pixel_ratio":1.0}\x00')
put(r, "far_longitude.bin", b"\x00" + b'{"style_url":"s","bounds":[0,1e300,1,-1e300],"min_zoom":0.0,"max_zoom":1.0,'
    b'"pixel_ratio":1.0}\x00')
put(r, "integer_cells.bin", bytes([2 + 5 * 2]) + b"12345678\x0087654321")
put(r, "null_cells.bin", bytes([4 + 5 * 4]))
put(r, "real_cell.bin", bytes([3]) + struct.pack("<d", 1.5))

# Identity files (bit 0: the install identity; bit 1: the bytes as on disk).
i = "seeds_identity_files"
put(i, "app_identity.xml", b"\x00" + b'<AppTypeGen vs="10.4" vi="1234"/>')
put(i, "app_identity_odd.xml", b"\x00" + b'<a vs="" vi="12x"><b vs="9"/></a>')
put(i, "app_identity_not_xml.xml", b"\x00" + b"<a vs=")
with open(os.path.join(here, "..", "..", "assets", "app_type_gen.xml"), "rb") as f:
    put(i, "app_identity_shipped.bin", b"\x02" + f.read())
put(i, "install_identity.txt", b"\x01" + b"rurodudero_{0f8fad5b-d9cb-469f-a165-70867728950e}")
put(i, "install_identity_bytes.bin", b"\x03" + b"\xff\xfe\x00\x01")

# What stands in the storage root at the first start (see first_start_fuzzer.cpp).
f = "seeds_first_start"
with open(wmm_path, "rb") as wf:
    wmm = wf.read()
index = b'<table><entry key="US_7_24_49" value=""><![CDATA[7_24_49]]></entry></table>'
def root(flags, *sections):
    return bytes([flags]) + b"\n@@\n".join(sections)
put(f, "nothing.bin", root(0))
put(f, "listed_chart.bin", root(8, index))
put(f, "store_with_tiles.bin", root(1))
put(f, "empty_store_empty_index.bin", root(2 | 8, b"<table></table>"))
put(f, "damaged_index.bin", root(8, b"<table><entry"))
put(f, "store_bytes.bin", root(3, b"", b"SQLite format 3\x00" + b"\x10\x00\x01\x01" + b"\x00" * 40))
put(f, "store_journal.bin", root(2 | 4, b"", b"", b"", b"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7" + b"\x00" * 40))
put(f, "newer_model.bin", root(16, b"", b"", wmm))
put(f, "old_model.bin", root(16, b"", b"", wmm.replace(b"2025.0", b"2015.0", 1)))
put(f, "tide_database.bin", root(32))

# Calls of the map widget: an operation byte, its argument, NUL.
m = "seeds_map_widget_calls"
def calls(*pairs):
    return b"".join(bytes([op]) + arg + b"\x00" for op, arg in pairs)
put(m, "source_and_layer.bin", calls(
    (0, b'{"id":"s1","type":"geojson","data":{"type":"Point","coordinates":[1,2]}}'),
    (1, b'{"id":"l1","type":"circle","source":"s1","paint":{"circle-color":"#ff0000","circle-radius":4}}'),
    (12, b'{"paint":{"circle-radius":6},"layout":{"visibility":"none"}}'),
    (13, b'{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},'
         b'"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}}]}'),
    (14, b""), (15, b"")))
put(m, "image_source.bin", calls(
    (0, b'{"id":"s2","type":"image","coordinates":[[0,1],[1,1],[1,0],[0,0]]}'),
    (26, struct.pack("<8d", 0, 1, 1, 1, 1, 0, 0, 0)),
    (6, struct.pack("<7d", 0, 1, 1, 1, 1, 0, 0))))
put(m, "camera.bin", calls(
    (7, struct.pack("<2d", -122.3, 47.6)), (8, struct.pack("<2d", 12.5, 90)),
    (9, struct.pack("<4d", -122.3, 47.6, 10, 20)), (7, struct.pack("<2d", float("nan"), 91))))
put(m, "refused.bin", calls(
    (0, b"{"), (0, b'{"id":1}'), (1, b'{"id":"x","type":"fill"}'), (2, b"[1]"), (3, b"null"),
    (1, b'{"id":"l0","type":"symbol","source":"s0","layout":{"text-field":"{name}","icon-image":"x"}}')))
put(c, "record_named_twice.json", b"\x01" + b'{"US_49":["charts/a.db","charts/b..db","charts/b.mbtiles"],'
    b'"CA_1":["x.db","qovraster.mbtiles"],"CA_1":["x.db","qovraster.db"]}')
put(r, "many_worlds_wide.bin", b"\x00" + b'{"style_url":"asset://styles/nautical-v6.json","bounds":[47.5,-122.5,47.7,2022.1],'
    b'"min_zoom":7.0,"max_zoom":12.0,"pixel_ratio":1.0}\x00')

# Index files of the track store (see track_index_fuzzer.cpp).
x = "seeds_track_index"
def sections(flags, index, journal=b""):
    return bytes([flags]) + index + (b"\n@@\n" + journal if flags & 2 else b"")
listing = b"dir,name\n1709640000000\nMorning run\n1709650000000\nBay, \"north\" side\n"
put(x, "index.bin", sections(1, listing))
put(x, "index_extra_columns.bin", sections(1, b"dir,name,kind\n17\nA\ntrack\n18\nB\nroute\n"))
put(x, "index_repeated_key.bin", sections(1, b"dir,name\n17\nA\n17\nB\n"))
put(x, "index_cut.bin", sections(0, gzip.compress(listing)[:-6]))
put(x, "index_plain_text.bin", sections(0, listing))
put(x, "journal.bin", sections(1 | 2 | 4, listing, b"+1709660000000\tEvening\n-1709640000000\tMorning run\n+17\t\n"))
put(x, "journal_no_index.bin", sections(2 | 4, b"", b"+1\tone\n+2\ttwo\n"))
put(x, "journal_stale.bin", sections(1 | 2, listing, b"qov-index-journal 1 0 0000000000000000\n"))
put(x, "journal_odd_records.bin", sections(1 | 2 | 4, listing, b"+\tno key\n*1\tbad op\n+k\r\tcarriage\n"))
put(x, "journal_carriage_return.bin", sections(1 | 2 | 4, listing, b"+k\r\tcarriage\n+m\tends\r\n"))
put(x, "last_line_carriage_return.bin", sections(1, b"dir,name\n17\nA\x00\n18\nB\x00\r"))
put(r, "last_bit_of_a_number.bin", b"\x00" + b'{"style_url":"s","bounds":[24.5,-172.43127776997827,43.7,104.2747090223341],'
    b'"min_zoom":8.0,"max_zoom":12.0,"pixel_ratio":1.0}\x00')
put(r, "zero_with_a_large_exponent.bin", b"\x00" + b'{"style_url":"s","bounds":[0,0e300,1,-1e299],"min_zoom":0.0e400,'
    b'"pixel_ratio":1.0}\x00')

# Files of the storage root (see store_files_fuzzer.cpp): byte 0 is the
# reader, 8 to compress the rest here, 16 a track entry, 32 a collection.
s = "seeds_store_files"
put(s, "object_list.bin", b"\x00" + b"objects\nkind,key,url\nroute\nr-17\nhttps://sync.example.test/r-17.gpx\n"
    b"track\n1709640000000.tdir\nhttps://sync.example.test/t.gpx\nwaypoints\ndefault.wpt.gz\nhttps://sync.example.test/w.gpx\n")
put(s, "object_list_odd_keys.bin", b"\x00" + b"x\r\nkind,key\r\ntrack\r\n../../../etc\r\nroute\r\n.\r\nother\r\n\r\nroute\r\n")
def segment(start, points):
    out = struct.pack("<iq", 1, start)
    for i, (lon, lat) in enumerate(points):
        out += struct.pack("<ddfiff", lon, lat, 2.5, 1000 * i, float("nan"), 3.0 * i)
    return out
seg = segment(1709640000000, [(-122.4 + 0.001 * i, 47.6 + 0.0007 * i) for i in range(6)])
put(s, "segment.bin", b"\x09" + seg)
put(s, "segment_track.bin", b"\x19" + seg)
put(s, "segment_cut.bin", b"\x01" + gzip.compress(seg)[:-7])
put(s, "segment_bad_point.bin", b"\x19" + seg[:44] + struct.pack("<dd", 200.0, float("nan")) + seg[60:])
put(s, "route_segment_bad_point.bin", b"\x09" + seg[:44] + struct.pack("<dd", 10.0, float("nan")) + seg[60:])
put(s, "segment_version_2.bin", b"\x09" + struct.pack("<iq", 2, 0) + seg[12:])
put(s, "route_index.bin", b"\x0a" + b"0\n0\n5\n11\n")
put(s, "route_index_out_of_range.bin", b"\x0a" + b"0\n-4\n99999\nx\n2147483648\n")
poi = (b"1\n^%$_gen\n4\n-122.400000000000\n47.600000000000\nMark 0\n\n"
       b"^%$_alt\n5\n-122.390000000000\n47.610000000000\nMark 1\ncafe\\nbar\n12.500000000000\n"
       b"^%$_geo_tagged\n6\n-122.380000000000\n47.620000000000\nMark 2\n\nnan\nphoto.jpg\n")
put(s, "route_points.bin", b"\x0b" + poi)
put(s, "collection.bin", b"\x2c" + poi)
put(s, "collection_odd_counts.bin", b"\x2c" + b"1\n^%$_gen\n-3\n1\n2\nA\n^%$_alt\n99\n1\n")
put(s, "simplified_cache.bin", b"\x0d" + struct.pack("<6d", -122.4, 47.6, -122.39, 47.61, -122.38, 47.62))
put(s, "simplified_cache_odd.bin", b"\x0d" + struct.pack("<3d", -122.4, 47.6, 1e308))
# The cache as the store writes it: the mark of its form (two NaNs with
# payloads), then the pairs, a pair of NaNs between two pieces.
mark = struct.pack("<QQ", 0x7FF8000000514F56, 0x7FF8000000000002)
put(s, "simplified_cache_marked.bin", b"\x0d" + mark + struct.pack("<10d", -122.4, 47.6, -122.39, 47.61,
    float("nan"), float("nan"), -122.38, 47.62, -122.37, 47.63))
put(s, "live_modes.bin", b"\x06" + b"anchor -122.4 47.6 50\nroute 3\n-122.4 47.6 Start\n-122.3 47.65 \n"
    b"-122.2 47.7 Harbour%20Mouth\n")
put(s, "live_modes_waiting_anchor.bin", b"\x06" + b"anchor nan nan 35.5\n")
put(s, "live_modes_far_points.bin", b"\x06" + b"route 2\n1e300 -1e300 A\n179.9 89.99 B\n")
put(s, "lock_file.bin", b"\x07" + b"12345\n")

# Caches and lists (see cache_and_asset_fuzzer.cpp): byte 0 is the reader,
# 8 to compress the rest here.
k = "seeds_cache_and_asset"
put(k, "tile_plain.bin", b"\x00" + tile)
put(k, "tile_gzip.bin", b"\x08" + tile)
put(k, "tile_gzip_cut.bin", b"\x00" + gzip.compress(tile)[:-5])
def cached(kinds, etag, expires, revalidate, modified, compressed, body):
    return b"\x01" + bytes(kinds) + b"\x00".join([etag, expires, revalidate, modified, compressed]) + b"\x00" + body
put(k, "cached_response.bin", cached([0, 0, 0, 0, 0, 1], b'"v2"', b"4102444800", b"0", b"1709640000", b"0",
                                     b'{"version":8,"sources":{},"layers":[]}'))
put(k, "cached_response_compressed.bin", cached([0, 0, 0, 4, 0, 1], b'W/"x"', b"1", b"1", b"", b"1",
                                                zlib.compress(b"harbour " * 64)))
put(k, "cached_response_no_body.bin", cached([4, 4, 0, 4, 0, 4], b"", b"", b"0", b"", b"0", b""))
def binding(name, location):
    return field(1, 2, name) + field(2, 0, varint(location))
program = (field(1, 0, varint(0x8741)) + field(2, 2, b"\x01\x02driver-bytes") + field(3, 2, binding(b"a_pos", 0)) +
           field(3, 2, binding(b"a_data", 1)) + field(4, 2, binding(b"u_matrix", 3)) + field(5, 2, b"fill:1a2b3c"))
put(k, "program.bin", b"\x02" + program)
put(k, "program_bad_location.bin", b"\x02" + field(1, 0, varint(1)) + field(2, 2, b"x") + field(3, 2, binding(b"a_pos", 9)))
with open(os.path.join(here, "..", "..", "assets", "styles", "s57types.txt"), "rb") as f:
    s57 = f.read()
put(k, "class_names.bin", b"\x03" + b"\n".join(s57.split(b"\n")[:40]) + b"\n")
put(k, "class_names_gzip.bin", b"\x0b" + b"\n".join(s57.split(b"\n")[:13]))
put(k, "class_names_one_field.bin", b"\x03" + b"Acronym\r\nDEPARE\r\nLIGHTS\r\n")
with open(os.path.join(here, "..", "..", "assets", "styles", "wpticons.txt"), "rb") as f:
    icons = f.read()
put(k, "icon_list.bin", b"\x04" + b"\n".join(icons.split(b"\n")[:12]) + b"\n")
put(k, "icon_list_gzip.bin", b"\x0c" + icons[:200])
put(k, "feature_buoy.bin", b"\x05" + b"BOYLAT\ntype=BOYLAT\nchar0=Green 3\nint0=1\nint1=2\nchar2=4,1\nchar3=1\nchar6=1\n")
put(k, "feature_wreck_line.bin", b"\x15" + b"WRECKS\ntype=WRECKS\nint1=2\nreal0=-3.5\nint0=3\nint2=2\nchar0=1,6\n")
put(k, "feature_area_odd.bin", b"\x25" + b"DEPARE\ntype=DEPARE\nreal0=nan\nreal1=1e40\ncolor=#zz\nimak=../x\nint0=-1\n")

# Chart stores (see chart_store_fuzzer.cpp): byte 0 is the reader (1: a
# chart part copied) with 2 for gzip-stored or vector tiles and 4 for a
# unique index; then rows of four kind bytes (0 text, 1 blob, 2 integer,
# 3 real, 4 null) and four cells, each with its 16-bit length.
def cell(data):
    return struct.pack("<H", len(data)) + data
def integer(v):
    return struct.pack("<q", v)
def row(z, x, y, data, kinds=(2, 2, 2, 1)):
    cells = [integer(v) if isinstance(v, int) else v for v in (z, x, y)] + [data]
    return bytes(kinds) + b"".join(cell(c) for c in cells)
cs = "seeds_chart_store"
put(cs, "store_plain.bin", b"\x04" + row(9, 271, 165, tile) + row(3, 1, 2, png) + row(0, 0, 0, b"scrambled"))
put(cs, "store_gzip.bin", b"\x06" + row(9, 271, 165, gzip.compress(tile)) + row(9, 270, 165, gzip.compress(tile)[:-4]) +
    row(9, 271, 164, zlib.compress(tile)))
put(cs, "store_duplicates.bin", b"\x00" + row(5, 3, 3, b"one") + row(5, 3, 3, b"two") + row(5, 3, 4, b""))
put(cs, "store_odd_cells.bin", b"\x04" + row(b"12", b"7", b"8", b"text key", (0, 0, 0, 0)) +
    row(struct.pack("<d", 4.0), 1, 1, b"", (3, 2, 2, 4)) + row(-1, 0, 0, b"below zero"))
put(cs, "part_vector.bin", b"\x07" + row(13, 2, 2, tile) + row(12, 0, 1, gzip.compress(tile)))
put(cs, "part_same_as_other.bin", b"\x05" + row(13, 1, 1, b"other") + row(13, 2, 2, b"\x13\x37scrambled"))
put(cs, "part_clash.bin", b"\x03" + row(13, 1, 1, tile) + row(13, 2, 1, tile))
put(cs, "part_images.bin", b"\x05" + row(10, 5, 5, png) + row(10, 5, 6, b"\x13\x37scrambled"))
put(cs, "part_bad_tile.bin", b"\x03" + row(11, 1, 1, tile) + row(11, 1, 2, b"\x0a\x0b\x0c"))
put(cs, "part_wide_keys.bin", b"\x01" + row(0, 0, 0, b"a") + row(1 << 32, 0, 0, b"b") + row(b"x", b"y", b"z", b"c", (0, 0, 0, 1)))

# One tile inflated both ways (byte 0: 16, with 32 for the small limit):
# streams of one dynamic block, and streams that a lenient decoder would take
# and zlib refuses (a fixed code's symbol 286, a one-symbol distance code's
# unused bit, 288 literal and length lengths).
class Bits:
    def __init__(self):
        self.bits = []
    def put(self, value, count):  # a header field, least significant bit first
        self.bits += [(value >> i) & 1 for i in range(count)]
        return self
    def code(self, value, length):  # a code, most significant bit first
        self.bits += [(value >> i) & 1 for i in reversed(range(length))]
        return self
    def data(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(b[i + j] << j for j in range(8)) for i in range(0, len(b), 8))
def dynamic(bits, literals, distances):
    # Code lengths 0 to 15 each sent under a four-bit code.
    bits.put(1, 1).put(2, 2).put(len(literals) - 257, 5).put(len(distances) - 1, 5).put(15, 4)
    for s in (16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15):
        bits.put(4 if s < 16 else 0, 3)
    for length in literals + distances:
        bits.code(length, 4)
    return bits
def member(deflate, data):
    return b"\x1f\x8b\x08\x00\0\0\0\0\0\x03" + deflate + struct.pack("<II", zlib.crc32(data), len(data))
words = b"buoy light depth wreck anchorage 7.5\n" * 200
put(cs, "tile_gzip.bin", b"\x10" + gzip.compress(words))
put(cs, "tile_zlib_small_limit.bin", b"\x30" + zlib.compress(words * 2))
put(cs, "tile_fixed_286.bin", b"\x10" + member(
    Bits().put(1, 1).put(1, 2).code(0x30 + 0x61, 8).code(0xc6, 8).code(0, 5).code(0, 7).data(), b"a" * 259))
# 'a' 10, end 11, length 3 0; the distance code has one symbol, sent as 1.
literals = [0] * 258
literals[0x61], literals[256], literals[257] = 2, 2, 1
put(cs, "tile_one_symbol_distance.bin", b"\x10" + member(
    dynamic(Bits(), literals, [1]).code(2, 2).code(0, 1).code(1, 1).code(3, 2).data(), b"aaaa"))
many = [0] * 288
many[0x61], many[256] = 1, 1
put(cs, "tile_288_literal_lengths.bin", b"\x10" + member(
    dynamic(Bits(), many, [1, 1]).code(0, 1).code(1, 1).data(), b"a"))

# Chart source lists and upload replies (see source_lists_fuzzer.cpp): byte 0
# is the reader (0 the map list, 1 the network base maps, 2 an upload reply).
sl = "seeds_source_lists"
put(sl, "map_list.txt", b"\x00name,source,style\nHarbour\nharbour\nhttps://example.com/harbour.json\n"
    b"Coast\r\ncoast\r\nasset://styles/coast.json\r\n")
put(sl, "map_list_extra_columns.txt", b"\x00a,b,c,d\nOne\none\nhttp://h/one.json\nnote\nCut\ncut\n")
put(sl, "base_maps.txt", b"\x01key,name,url\nbasemap\nOffline\n\nsat\nSatellite\nhttps://example.com/sat.json?x=1\n")
put(sl, "base_maps_unsafe_keys.txt", b"\x01key,name,url\n../up\nUp\nhttp://h/up\n.\nDot\nhttp://h/dot\n"
    b"C:x\nDrive\nhttp://h/c\nnested/key\nNested\nhttp://h/n\n")
put(sl, "base_maps_one_column.txt", b"\x01key\nosm\ntopo\n")
put(sl, "upload_ok.xml", b"\x02<r><mdff_status>0</mdff_status><mdff_isnew>1</mdff_isnew>"
    b"<mdff_info>See your mail</mdff_info></r>")
put(sl, "upload_refused.xml", b"\x02<r><x><mdff_status> 3 </mdff_status></x></r>")
put(sl, "upload_cut.xml", b"\x02<r><mdff_status>0")

# Chart labels (see label_text_fuzzer.cpp): units and offset, weather units,
# the template, NUL, the attributes.
lt = "seeds_label_text"
put(lt, "bridge.txt", b"\x00\x00{frmtd}, HORCLR!:!{real0}h!%h%, VERCLR!:!{real1}i!%h%\0"
    b"frmtd=Tower Bridge\nreal0=#25.3\nreal1=+12\n")
put(lt, "depth_feet_offset.txt", b"\x1e\x00{depth}d, %d%, {len}l!%l%\0depth=#-0.04\nlen=1852\n")
put(lt, "weather.txt", b"\x05\x9b{t}T, {p}P, {s}S, {m}M, {lake}t\0t=#29315\np=101325\ns=+550\nm=#nan\nlake=93.2\n")
put(lt, "empty_group.txt", b"\x00\x00Light!{missing}!, {list}, {a}{b}, {cm}I\0list=~\na=x{b}\nb=\xff\xfe\ncm=#1e40\n")

# Raster images (see raster_image_fuzzer.cpp): small images of the formats
# the decoder takes by their content, written here without an image library.
ri = "seeds_raster_image"
def png(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
put(ri, "rgba_3x2.png", png(3, 2, b"\0" + bytes(range(12)) + b"\0" + bytes(range(100, 112))))
put(ri, "gray_2x2.ppm", b"P5\n2 2\n255\n\x00\x40\x80\xff")
put(ri, "rgb_2x1.ppm", b"P6\n2 1\n255\n\xff\x00\x00\x00\xff\x00")
put(ri, "ascii_2x2.pbm", b"P1\n2 2\n1 0\n0 1\n")
put(ri, "rgb_2x2.bmp", b"BM" + struct.pack("<IHHI", 54 + 16, 0, 0, 54) +
    struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 2835, 2835, 0, 0) +
    b"\x00\x00\xff\x00\xff\x00\x00\x00" + b"\xff\x00\x00\xff\xff\xff\x00\x00")
put(ri, "one_pixel.gif", b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
    b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
put(ri, "xbm_8x2.xbm", b"#define i_width 8\n#define i_height 2\nstatic char i_bits[] = {0x81, 0x7e};\n")
put(ri, "pixmap_2x1.xpm", b'/* XPM */\nstatic char *p[] = {\n"2 1 2 1",\n"a c #ff0000",\n"b c None",\n"ab"};\n')
put(ri, "square.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3">'
    b'<rect x="1" y="1" width="2" height="1" fill="#08f"/></svg>')
# An icon file holding one 1 x 1 image of 32 bits (its bitmap twice as tall, for the mask).
ico_bitmap = struct.pack("<IiiHHIIiiII", 40, 1, 2, 1, 32, 0, 8, 0, 0, 0, 0) + b"\x10\x20\x30\xff" + b"\0" * 4
put(ri, "one_pixel.ico", struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 1, 1, 0, 0, 1, 32, len(ico_bitmap), 22)
    + ico_bitmap)
# A 2 x 2 baseline JPEG, as `convert -size 2x2 xc:#336699 -strip -quality 50` writes it.
put(ri, "blue_2x2.jpg", bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123"
    "251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112"
    "121815182f1a1a2f63423842636363636363636363636363636363636363636363636363636363636363636363636363"
    "6363636363636363636363636363ffc00011080002000203012200021101031101ffc400150001010000000000000000"
    "0000000000000005ffc40014100100000000000000000000000000000000ffc400150101010000000000000000000000"
    "0000000405ffc40014110100000000000000000000000000000000ffda000c03010002110311003f009a02802fffd9"))
