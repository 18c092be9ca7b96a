#!/usr/bin/env python3
"""Writes the GeoJSON layers of the synthetic chart tile (zoom 0, one tile).

Four depth areas side by side (west to east: drying, 2.4 m, 5.2 m (a
dredged area with its depth as text), 25.5 m), a depth contour, two soundings, a light with
three sectors and a bridge, in the generic chart attribute schema.
"""
import json
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def write(name, features):
    with open(os.path.join(out, name + ".geojson"), "w") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f)


def feature(geometry, **props):
    return {"type": "Feature", "properties": props, "geometry": geometry}


def box(x0, y0, x1, y1):
    return {"type": "Polygon", "coordinates": [[[x0, y0], [x1, y0], [x1, y1], [x0, y1], [x0, y0]]]}


write("depare", [
    feature(box(-170, -60, -90, 60), type="DEPARE", real0=-1.5, real1=0.5),
    feature(box(-90, -60, 0, 60), type="DEPARE", real0=2.4, real1=3.5),
    feature(box(90, -60, 170, 60), type="DEPARE", real0=25.5, real1=50.5),
])
# A depth stored as text reads as the number.
write("drgare", [
    feature(box(0, -60, 90, 60), type="DRGARE", real0="5.2", real1="8"),
])
write("layer_depcnt", [
    feature({"type": "LineString", "coordinates": [[-170, -70], [170, -70]]}, real0=10.0),
])
write("layer_soundg", [
    feature({"type": "Point", "coordinates": [-45, 30]}, real0=2.4),
    feature({"type": "Point", "coordinates": [135, 30]}, real0=27.0),
])
write("lights", [
    feature({"type": "Point", "coordinates": [45, 0]}, type="LIGHTS", real0=12.0, ltxt1="Fl(3)WRG.10s",
            ltxt2="9M", carc="#000000,1,#FF0000,4,0,120,10,20"),
    feature({"type": "Point", "coordinates": [45, 0]}, type="LIGHTS", carc="#000000,1,#00FF00,4,120,240,10,20"),
    feature({"type": "Point", "coordinates": [45, 0]}, type="LIGHTS", carc="#000000,1,#FFFFFF,4,240,360,10,20"),
])
write("bridges", [
    feature({"type": "LineString", "coordinates": [[-150, 70], [-120, 70]]}, type="BRIDGE", frmtd="Swing bridge",
            real0=25.0, real2=4.5, int0=3, tstnid="none"),
])
