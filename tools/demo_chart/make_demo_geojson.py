#!/usr/bin/env python3
"""Writes the synthetic demo harbour as one GeoJSON file per chart tile
layer into OUTDIR (layer_depare.geojson, layer_depcnt.geojson, ...), in the
chart attribute schema: "type" the object class, real0.. the class's values,
color/dlen/dgap/width/lpriority/carc/ltxt1/frmtd/imak drawing instructions.

The harbour lies in open water (54.44-54.56 N, 10.22-10.38 E): land to the
north with a harbour basin, depth bands stepping down to the south, a dredged
channel marked by lateral buoys and two leading lights, a bridge and an
overhead cable over the basin, a tide station on the basin's quay, and an
anchorage in deep water.

    tools/demo_chart/make_demo_geojson.py OUTDIR
"""
import json
import os
import sys

W, E = 10.22, 10.38
COAST = 54.53          # the shore line
SOUTH = 54.44
CH_W, CH_E = 10.295, 10.305  # the dredged channel

# Depth bands from the shore southwards: (north, south, shallow depth, deep depth, token)
BANDS = [
    (COAST, 54.525, -2.0, 0.0, "@c_DEPIT"),
    (54.525, 54.515, 0.0, 3.0, "@c_DEPVS"),
    (54.515, 54.500, 3.0, 8.0, "@c_DEPMS"),
    (54.500, 54.475, 8.0, 20.0, "@c_DEPMD"),
    (54.475, SOUTH, 20.0, 50.0, "@c_DEPDW"),
]


def ring(w, s, e, n):
    return [[w, s], [e, s], [e, n], [w, n], [w, s]]


def feature(geometry, **props):
    return {"type": "Feature", "geometry": geometry, "properties": props}


def polygon(*rings):
    return {"type": "Polygon", "coordinates": list(rings)}


def line(*points):
    return {"type": "LineString", "coordinates": [list(p) for p in points]}


def point(lon, lat):
    return {"type": "Point", "coordinates": [lon, lat]}


def layers():
    out = {}
    # Depth areas in every band; the channel is cut out of the bands it
    # crosses and drawn as a dredged area of 8 m.
    depare = []
    for n, s, d1, d2, token in BANDS:
        if d1 < 8.0:
            depare.append(feature(polygon(ring(W, s, CH_W, n)), type="DEPARE", real0=d1, real1=d2, color=token))
            depare.append(feature(polygon(ring(CH_E, s, E, n)), type="DEPARE", real0=d1, real1=d2, color=token))
        else:
            depare.append(feature(polygon(ring(W, s, E, n)), type="DEPARE", real0=d1, real1=d2, color=token))
    depare.append(feature(polygon(ring(CH_W, 54.500, CH_E, COAST)), type="DRGARE", real0=8.0, real1=8.0,
                          color="@c_DEPMD"))
    # The harbour basin inside the land.
    depare.append(feature(polygon(ring(10.285, COAST, 10.315, 54.545)), type="DEPARE", real0=8.0, real1=10.0,
                          color="@c_DEPMD"))
    out["layer_depare"] = depare

    basin = [[10.285, COAST], [10.285, 54.545], [10.315, 54.545], [10.315, COAST]]
    land_outer = [[W, COAST], [10.285, COAST]] + basin + [[10.315, COAST], [E, COAST], [E, 54.56], [W, 54.56], [W, COAST]]
    # drop the repeated corner points of the basin mouth
    cleaned = []
    for p in land_outer:
        if not cleaned or cleaned[-1] != p:
            cleaned.append(p)
    out["layer_lndare"] = [feature(polygon(cleaned), type="LNDARE")]
    out["layer_coalne"] = [feature(line(*cleaned[:-3]), type="COALNE")]
    # Named areas also have their charted point, where their name and
    # symbol are drawn once.
    out["layer_buaare"] = [feature(polygon(ring(10.25, 54.54, 10.28, 54.555)), type="BUAARE", char0="Seabrim"),
                           feature(point(10.265, 54.5475), type="BUAARE", char0="Seabrim")]

    # Each contour (real0) with the depth on its shallow side (real1): the
    # safety contour is the one whose real0 reaches the safety depth while
    # its real1 does not.
    contours = []
    for (_, _, shallow, _, _), (n, s, d1, d2, token) in zip(BANDS, BANDS[1:]):
        if d1 < 8.0:
            contours.append(feature(line((W, n), (CH_W, n)), type="DEPCNT", real0=d1, real1=shallow))
            contours.append(feature(line((CH_E, n), (E, n)), type="DEPCNT", real0=d1, real1=shallow))
        else:
            contours.append(feature(line((W, n), (E, n)), type="DEPCNT", real0=d1, real1=shallow))
    out["layer_depcnt"] = contours

    soundings = []
    for i, (n, s, d1, d2, token) in enumerate(BANDS):
        for j, lon in enumerate((10.24, 10.27, 10.33, 10.36)):
            depth = round(d1 + (d2 - d1) * (0.3 + 0.1 * j), 1)
            soundings.append(feature(point(lon, (n + s) / 2), type="SOUNDG", real0=depth))
    out["layer_soundg"] = soundings

    # Marks of IALA region A with the attributes of the object query's
    # dictionary: lateral buoys int0 category (1 port, 2 starboard), int1
    # shape (1 conical, 2 can, 3 spherical, 4 pillar, 5 spar), char2 colour
    # (S-57 codes: 1 white, 2 black, 3 red, 4 green, 6 yellow); cardinals
    # int1 quadrant (1 north .. 4 west), int0 shape. Each mark's "imak" names
    # the sprite symbol the styles draw it with, which the object query shows
    # beside it (make_icons.py draws one image per name).
    buoys = []
    for k, lat in enumerate((54.505, 54.512, 54.519, 54.526)):
        buoys.append(feature(point(CH_W - 0.0005, lat), type="BOYLAT", int0=1, int1=2, char2="3",
                             char0="R%d" % (k + 1), imak="boylat_2_3"))
        buoys.append(feature(point(CH_E + 0.0005, lat), type="BOYLAT", int0=2, int1=1, char2="4",
                             char0="G%d" % (k + 1), imak="boylat_1_4"))
    out["layer_boylat"] = buoys
    out["layer_bcnlat"] = [feature(point(10.284, 54.5305), type="BCNLAT", int0=1, int1=1, char2="3",
                                   imak="bcnlat_3"),
                           feature(point(10.316, 54.5305), type="BCNLAT", int0=2, int1=1, char2="4",
                                   imak="bcnlat_4")]
    out["layer_boycar"] = [feature(point(10.25, 54.495), type="BOYCAR", int1=1, int0=4, char1="2,6", char0="N1",
                                   imak="boycar_1"),
                           feature(point(10.35, 54.47), type="BOYCAR", int1=3, int0=4, char1="6,2", char0="S1",
                                   imak="boycar_3")]
    out["layer_boysaw"] = [feature(point(10.30, 54.49), type="BOYSAW", int0=3, char2="3,1", char3="2",
                                   char0="Seabrim Fairway", imak="boysaw")]
    out["layer_boyisd"] = [feature(point(10.335, 54.505), type="BOYISD", int0=4, char2="2,3,2", char0="ID",
                                   imak="boyisd")]
    out["layer_boyspp"] = [feature(point(10.245, 54.47), type="BOYSPP", int0=4, char3="6", char0="Y1",
                                   imak="boyspp")]

    # Leading lights on the channel axis, front low and rear high, each with
    # a narrow sector over the channel; on the starboard pier head a sector
    # light and below it a fixed green light, two lights at one point (int0:
    # the light's line in the stack of descriptions there). Arc colours name
    # the style's colour constants, so that each scheme draws its own.
    lights = [
        feature(point(10.300, 54.548), type="LIGHTS", real0=10.0, ltxt1="Iso W 4s", ltxt2="10M", int0=0,
                carc="@c_LITOL,1,@c_CHWHT,6,175,185,25,40"),
        feature(point(10.300, 54.553), type="LIGHTS", real0=18.0, ltxt1="Oc W 6s", ltxt2="12M", int0=0,
                carc="@c_LITOL,1,@c_CHWHT,6,177,183,30,45"),
        feature(point(10.316, 54.531), type="LIGHTS", real0=6.0, ltxt1="Fl WRG 3s", ltxt2="6M", int0=0,
                carc="@c_LITOL,1,@c_LITRD,5,120,170,20,0"),
        feature(point(10.316, 54.531), type="LIGHTS", real0=4.0, ltxt1="F G", ltxt2="3M", int0=1,
                carc="@c_LITOL,1,@c_LITGN,5,190,240,20,0"),
    ]
    out["layer_lights"] = lights

    out["layer_bridge"] = [feature(line((10.285, 54.540), (10.315, 54.540)), type="BRIDGE",
                                   real0=25.0, real2=12.0, frmtd="Bridge, vertical clearance 12 m")]
    out["layer_lines"] = [feature(line((10.285, 54.5425), (10.315, 54.5425)), type="CBLOHD",
                                  real0=30.0, color="@c_CHMGD", dlen="400", dgap="200", width="150",
                                  lpriority="1")]
    # The anchorage's area names its sample (the dashed outline round the
    # anchorage symbol), its charted point the symbol drawn there.
    out["layer_achare"] = [feature(polygon(ring(10.33, 54.45, 10.37, 54.47)), type="ACHARE", char0="Anchorage A",
                                   imak="anchorage_area"),
                           feature(point(10.35, 54.46), type="ACHARE", char0="Anchorage A", imak="anchorage")]
    out["layer_seaare"] = [feature(point(10.27, 54.485), type="SEAARE", char0="Seabrim Bay")]
    out["layer_lndrgn"] = [feature(point(10.34, 54.545), type="LNDRGN", char0="Demo Point")]
    # A tide station on the basin's quay; its class comes from the station
    # type (TH: a harmonic tide station, TIDESTN), its id names a station of
    # the shipped tide database: Kiel lighthouse, the nearest real one.
    out["layer_tidestn"] = [feature(point(10.2875, 54.5365), tstntype="TH", tstnid="ticon/ltkiel-9610050-deu-wsv",
                                    tstnname="Demo Harbour", imak="tide")]
    out["layer_hrbfac"] = [feature(point(10.30, 54.543), type="HRBFAC", char0="Demo Harbour")]
    return out


def symbol_names():
    """Every symbol name ("imak") the chart's objects carry."""
    return sorted({f["properties"]["imak"] for features in layers().values() for f in features
                   if "imak" in f["properties"]})


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_demo_geojson.py OUTDIR\n")
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, features in layers().items():
        with open(os.path.join(sys.argv[1], name + ".geojson"), "w", encoding="utf-8") as f:
            json.dump({"type": "FeatureCollection", "features": features}, f, indent=0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
