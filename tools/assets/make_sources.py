#!/usr/bin/env python3
"""Writes the descriptions (tilesets) of the styles' built-in sources, other
than the chart source's (tools/demo_chart writes dodiradod.json):

  basemap/basemap.json  the world base map, tiles as asset files beside it
                        (and in the store basemap.db)
                        (layers "land" and "coastline"); read plain
  qovraster.json        raster charts, tiles in the store qovraster.db
  qovweather.json       tide and current stations, tiles in the folder
                        cache qovweather/maps (layers qov_tides_lyr,
                        qov_currents_lyr, qov_actcurrents_lyr)
  downloadgrid.json     the cells of the chart download grid (layer
                        "downloadgrid", one cell per grid-zoom tile, "dsn"
                        its quad key); the application replaces its URL with
                        the server's grid while the grid is open; read plain

The raster and station descriptions are read with the description key, so
the shipped copies are scrambled with it; the plain copies stay in
styles/plain for review and checks.

    tools/assets/make_sources.py PLAINDIR STYLESDIR
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "demo_chart"))
import chart_keys  # noqa: E402

# The download-grid zoom: a quad is one tile of this zoom (the demo chart's
# index entry names its zoom-7 cell).
GRID_ZOOM = 7

DESCRIPTIONS = {
    "basemap/basemap.json": ({
        "tilejson": "2.2.0", "name": "basemap", "scheme": "xyz",
        "tiles": ["asset://styles/basemap/{z}/{x}/{y}.pbf"],
        "minzoom": 0, "maxzoom": 6, "center": [10.0, 54.0, 3],
        "vector_layers": [{"id": "land", "minzoom": 0, "maxzoom": 6},
                          {"id": "coastline", "minzoom": 0, "maxzoom": 6}],
    }, None),
    "qovraster.json": ({
        "tilejson": "2.2.0", "name": "qovraster", "scheme": "xyz",
        "tiles": ["mapsvc://charts/qovraster/{z}/{x}/{y}.png"],
        "extension": ".png", "tileSize": 256,
        "minzoom": 0, "maxzoom": 16, "center": [10.30, 54.50, 12],
    }, chart_keys.DESCRIPTION_KEY),
    "qovweather.json": ({
        "tilejson": "2.2.0", "name": "qovweather", "scheme": "xyz",
        "tiles": ["mapsvc://charts/qovweather/{z}/{x}/{y}.pbf"],
        "extension": ".pbf", "minzoom": 0, "maxzoom": 12, "center": [10.30, 54.50, 10],
        "vector_layers": [{"id": "qov_tides_lyr"}, {"id": "qov_currents_lyr"},
                          {"id": "qov_actcurrents_lyr"}],
    }, chart_keys.DESCRIPTION_KEY),
    "downloadgrid.json": ({
        "tilejson": "2.2.0", "name": "downloadgrid", "scheme": "xyz",
        "tiles": ["mapsvc://charts/downloadgrid/{z}/{x}/{y}.pbf"],
        "minzoom": 3, "maxzoom": GRID_ZOOM, "gridzoom": GRID_ZOOM, "center": [10.30, 54.50, GRID_ZOOM],
        "vector_layers": [{"id": "downloadgrid", "fields": {"dsn": "String"}}],
    }, None),
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: make_sources.py PLAINDIR STYLESDIR\n")
        return 2
    plain_dir, styles_dir = sys.argv[1:]
    for name, (tileset, key) in DESCRIPTIONS.items():
        text = (json.dumps(tileset, indent=1) + "\n").encode("utf-8")
        if key is None:
            write(os.path.join(styles_dir, name), text)
        else:
            write(os.path.join(plain_dir, name), text)
            write(os.path.join(styles_dir, name), chart_keys.xor(text, key))
    return 0


if __name__ == "__main__":
    sys.exit(main())
