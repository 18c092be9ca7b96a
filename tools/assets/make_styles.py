#!/usr/bin/env python3
"""Writes the plain nautical chart styles nautical-v6.json (day) and
nautical-v6-dusk.json (the "Dark" scheme) from one layer list and two colour
schemes, so that the two stay in step.

    tools/assets/make_styles.py [OUTDIR]   (default assets/styles/plain;
                                           make_assets.sh scrambles them)

Sources (the application's source overrides replace URLs, keys and modes
before each load):
  basemap        the built-in world base map (vector; land, roads, places)
  basemap_raster a background map of the tile services (off until chosen)
  charts         the downloaded vector charts (store key "dodiradod")
  qovraster      raster charts
  qovweather     tide and current stations
  downloadgrid   the cells of the chart download grid (off until opened)

Chart tiles follow the generic attribute schema: "type" holds the object
class, real0..real3 / char0..char6 / int0..int3 its values, and color, dlen,
dgap, width, lpriority, carc, imak, ltxt1, ltxt2 drawing instructions.
"""
import json
import os
import sys

SPRITE = "asset://styles/sprites/nautical"
GLYPHS = "asset://styles/glyphs/{fontstack}/{range}.pbf"
FONT = ["DejaVuSans"]
FONT_BOLD = ["DejaVuSans-Bold"]
FONT_ITALIC = ["DejaVuSans-Oblique"]

# Colour tokens, named after the S-52 colours they stand for. The five depth
# tokens are the ones the depth-area colouring assigns from the contours.
# @c_CHMGT is the magenta of text (light descriptions, anchorage names): the
# line magenta in the day, lighter at dusk, where the line magenta under its
# dark halo would not read on the dark land and water.
SCHEMES = {
    "day": {
        "@c_DEPIT": "#97C7A1", "@c_DEPVS": "#73B6EF", "@c_DEPMS": "#98C5F2",
        "@c_DEPMD": "#BAD5E1", "@c_DEPDW": "#D4EAEE",
        "@c_LANDA": "#EFDA9E", "@c_LANDF": "#8C6A35", "@c_CSTLN": "#525A5C",
        "@c_DEPCN": "#7D8A91", "@c_DEPSC": "#2F3A3E", "@c_SNDG1": "#6E6E6E",
        "@c_SNDG2": "#000000", "@c_CHBLK": "#000000", "@c_CHGRD": "#7D8A91",
        "@c_CHGRF": "#A3B4B7", "@c_CHMGD": "#C045D1", "@c_CHMGF": "#D49AE6",
        "@c_LITRD": "#F2544A", "@c_LITGN": "#47D94C", "@c_LITYW": "#F2E94F",
        "@c_CHWHT": "#FFFFFF", "@c_NODTA": "#C5C5C5", "@c_ROAD": "#FFFFFF",
        "@c_ROADC": "#C8B478", "@c_TEXT": "#1F1F1F", "@c_HALO": "#FFFFFF",
        "@c_LOADING": "#E3E3E3", "@c_FISH": "#E06A00", "@c_LITOL": "#000000",
        "@c_CHMGT": "#C045D1",
    },
    "dusk": {
        "@c_DEPIT": "#4E6F56", "@c_DEPVS": "#3A6A93", "@c_DEPMS": "#4A6D91",
        "@c_DEPMD": "#3F5563", "@c_DEPDW": "#2A3A44",
        "@c_LANDA": "#6B5F3E", "@c_LANDF": "#A3885A", "@c_CSTLN": "#9EA6A8",
        "@c_DEPCN": "#5E6A70", "@c_DEPSC": "#A8B4B8", "@c_SNDG1": "#9A9A9A",
        "@c_SNDG2": "#D0D0D0", "@c_CHBLK": "#D0D0D0", "@c_CHGRD": "#6F7C83",
        "@c_CHGRF": "#4C595C", "@c_CHMGD": "#B040C0", "@c_CHMGF": "#6E3A78",
        "@c_LITRD": "#D0463E", "@c_LITGN": "#3CB040", "@c_LITYW": "#C8C040",
        "@c_CHWHT": "#B0B0B0", "@c_NODTA": "#505050", "@c_ROAD": "#7A7A7A",
        "@c_ROADC": "#5A5040", "@c_TEXT": "#D8D8D8", "@c_HALO": "#202020",
        "@c_LOADING": "#303030", "@c_FISH": "#B05400", "@c_LITOL": "#101010",
        "@c_CHMGT": "#E890F0",
    },
}

FILES = {"day": "nautical-v6.json", "dusk": "nautical-v6-dusk.json"}
NAMES = {"day": "Nautical (day)", "dusk": "Nautical (dusk)"}
# Each scheme draws its symbols from a sprite sheet in its own colours.
SPRITES = {"day": SPRITE, "dusk": SPRITE + "-dusk"}


def sources():
    return {
        "basemap": {"type": "vector", "url": "asset://styles/basemap/basemap.json",
                    "sourcekey": "basemap", "mode": "file_only"},
        "basemap_raster": {"type": "raster", "url": "asset://styles/basemap/basemap_raster.json",
                           "tileSize": 256, "sourcekey": "basemap_raster", "disabled": True},
        "charts": {"type": "vector", "url": "asset://styles/dodiradod.json",
                   "sourcekey": "dodiradod", "mode": "hybrid_mode"},
        "qovraster": {"type": "raster", "url": "asset://styles/qovraster.json", "tileSize": 256,
                      "sourcekey": "qovraster", "mode": "hybrid_mode"},
        "qovweather": {"type": "vector", "url": "asset://styles/qovweather.json",
                       "sourcekey": "qovweather", "mode": "file_only"},
        "downloadgrid": {"type": "vector", "url": "asset://styles/downloadgrid.json",
                         "sourcekey": "downloadgrid", "disabled": True},
    }


def road(id_, classes, width, colour, casing=False):
    return {"id": id_, "type": "line", "source": "basemap", "source-layer": "road",
            "minzoom": 6 if not casing else 8,
            "filter": ["in", "class"] + classes,
            "layout": {"line-join": "round", "line-cap": "round"},
            "paint": {"line-color": colour,
                      "line-width": {"base": 1.4, "stops": [[8, width * 0.3], [16, width * (1.6 if casing else 1.0)]]}}}


def label(id_, source, layer, field, font, size, minzoom=0, filt=None, colour="@c_TEXT"):
    out = {"id": id_, "type": "symbol", "source": source, "source-layer": layer, "minzoom": minzoom,
           "layout": {"text-field": field, "text-font": font, "text-size": size, "text-max-width": 8},
           "paint": {"text-color": colour, "text-halo-color": "@c_HALO", "text-halo-width": 1.2}}
    if filt is not None:
        out["filter"] = filt
    return out


def basemap_layers():
    return [
        {"id": "background_loading", "type": "background", "paint": {"background-color": "@c_LOADING"}},
        {"id": "background", "type": "background", "paint": {"background-color": "@c_DEPDW"}},
        {"id": "basemap_raster", "type": "raster", "source": "basemap_raster"},
        # Land without an outline: its polygons also end at the date line
        # and the Mercator limit; the shore is the coastline layer.
        {"id": "basemap_land", "type": "fill", "source": "basemap", "source-layer": "land",
         "paint": {"fill-color": "@c_LANDA"}},
        {"id": "basemap_coastline", "type": "line", "source": "basemap", "source-layer": "coastline",
         "paint": {"line-color": "@c_CSTLN", "line-width": {"base": 1.3, "stops": [[0, 0.5], [6, 1.0]]}}},
        road("road_service_casing", ["service"], 3, "@c_ROADC", True),
        road("road_street_casing", ["street"], 4, "@c_ROADC", True),
        road("road_main_casing", ["main"], 6, "@c_ROADC", True),
        road("road_motorway_casing", ["motorway"], 8, "@c_ROADC", True),
        road("road_major_rail", ["major_rail"], 2, "@c_CHGRD"),
        road("road_service", ["service"], 2, "@c_ROAD"),
        road("road_street", ["street"], 3, "@c_ROAD"),
        road("road_main", ["main"], 4, "@c_ROAD"),
        road("road_motorway", ["motorway"], 6, "@c_ROAD"),
        {"id": "road_major_rail_hatching", "type": "line", "source": "basemap", "source-layer": "road",
         "minzoom": 12, "filter": ["==", "class", "major_rail"],
         "paint": {"line-color": "@c_CHGRD", "line-width": 4, "line-dasharray": [0.2, 4]}},
        {"id": "road_path", "type": "line", "source": "basemap", "source-layer": "road", "minzoom": 13,
         "filter": ["==", "class", "path"],
         "paint": {"line-color": "@c_ROADC", "line-width": 1, "line-dasharray": [2, 2]}},
        {"id": "road_label", "type": "symbol", "source": "basemap", "source-layer": "road", "minzoom": 13,
         "layout": {"text-field": "{name}", "text-font": FONT, "text-size": 10,
                    "symbol-placement": "line"},
         "paint": {"text-color": "@c_TEXT", "text-halo-color": "@c_HALO", "text-halo-width": 1}},
        label("country_label_1", "basemap", "country_label", "{name}", FONT_BOLD, 14, 1, ["<=", "scalerank", 2]),
        label("country_label_2", "basemap", "country_label", "{name}", FONT_BOLD, 12, 3, [">", "scalerank", 2]),
        label("place_label_city_lg", "basemap", "place_label", "{name}", FONT_BOLD, 14, 4,
              ["all", ["==", "type", "city"], ["<=", "scalerank", 2]]),
        label("place_label_city_sm", "basemap", "place_label", "{name}", FONT, 12, 6,
              ["all", ["==", "type", "city"], [">", "scalerank", 2]]),
        label("place_label_town", "basemap", "place_label", "{name}", FONT, 11, 9, ["==", "type", "town"]),
        label("place_label_village", "basemap", "place_label", "{name}", FONT, 10, 11, ["==", "type", "village"]),
        label("poi_label_1", "basemap", "poi_label", "{name}", FONT, 10, 14),
    ]


def icon(id_, layer, image, filt=None, minzoom=10, source="charts"):
    out = {"id": id_, "type": "symbol", "source": source, "source-layer": layer, "minzoom": minzoom,
           "layout": {"icon-image": image, "icon-allow-overlap": True, "icon-ignore-placement": True,
                      # no text; a stack is named so that no default one is asked for
                      "text-font": FONT}}
    if filt is not None:
        out["filter"] = filt
    return out


# Filter parts that pick the safety contour (see chart_layers).
SAFETY_CONTOUR = [["all", ["has", "real1"], [">=", "real0", "@__getSafetyDepth__"],
                   ["<", "real1", "@__getSafetyDepth__"]],
                  ["all", ["!has", "real1"], ["==", "real0", "@__getSafetyDepth__"]]]
# Buoy shapes (BOYSHP) and colours (COLOUR) the sprite sheets draw lateral
# marks for: make_icons.py draws "boylat_<shape>_<colour>" for each pair.
BUOY_SHAPES = [1, 2, 3, 4, 5]
LATERAL_COLOURS = ["3", "4"]


def mark(id_, layer, image, filt=None):
    out = icon(id_, layer, image, filt)
    out["layout"]["icon-anchor"] = "bottom"
    return out


def mark_names(layers):
    return [dict(label("chart_mark_name_" + layer[len("layer_"):], "charts", layer, "{char0}", FONT, 10, 13),
                 layout={"text-field": "{char0}", "text-font": FONT, "text-size": 10, "text-anchor": "left",
                         "text-offset": [0.9, -0.8], "text-optional": True})
            for layer in layers]


def sounding(id_, filt, colour, image=None):
    out = {"id": id_, "type": "symbol", "source": "charts", "source-layer": "layer_soundg", "minzoom": 12,
           "filter": filt,
           "layout": {"text-field": "{real0}", "text-format": "{real0}d", "text-font": FONT, "text-size": 11,
                      "text-allow-overlap": True},
           "paint": {"text-color": colour}}
    if image:
        # the bar under the figure
        out["layout"].update({"icon-image": image, "icon-allow-overlap": True, "icon-ignore-placement": True,
                              "icon-offset": [0, 8]})
    return out


def chart_layers():
    return [
        {"id": "qovraster", "type": "raster", "source": "qovraster"},
        # Depth and dredged areas: colour per feature, from the depth
        # contours when custom shading is on, else from the feature's colour.
        {"id": "__comp__depare", "type": "fill", "source": "charts", "source-layer": "layer_depare",
         "layout": {"fill-color": "{color}", "priority": "{lpriority}"}},
        {"id": "chart_lndare", "type": "fill", "source": "charts", "source-layer": "layer_lndare",
         "paint": {"fill-color": "@c_LANDA"}},
        {"id": "chart_buaare", "type": "fill", "source": "charts", "source-layer": "layer_buaare",
         "paint": {"fill-color": "@c_LANDF", "fill-opacity": 0.35}},
        {"id": "chart_achare", "type": "line", "source": "charts", "source-layer": "layer_achare",
         "filter": ["==", "$type", "Polygon"], "paint": {"line-color": "@c_CHMGD", "line-width": 1.5, "line-dasharray": [4, 3]}},
        # The safety contour is the first contour at or deeper than the
        # safety depth that the chart holds: a contour whose real0 reaches the
        # safety depth while the depth on its shallow side (real1) does not.
        # A contour without real1 is the safety contour when it equals the
        # safety depth.
        {"id": "chart_depcnt", "type": "line", "source": "charts", "source-layer": "layer_depcnt",
         "filter": ["none"] + SAFETY_CONTOUR,
         "paint": {"line-color": "@c_DEPCN", "line-width": 0.8}},
        {"id": "chart_depcnt_safety", "type": "line", "source": "charts", "source-layer": "layer_depcnt",
         "filter": ["any"] + SAFETY_CONTOUR,
         "paint": {"line-color": "@c_DEPSC", "line-width": 3}},
        {"id": "chart_coalne", "type": "line", "source": "charts", "source-layer": "layer_coalne",
         "paint": {"line-color": "@c_CSTLN", "line-width": 1.3}},
        {"id": "chart_bridge", "type": "line", "source": "charts", "source-layer": "layer_bridge",
         "layout": {"line-cap": "butt"},
         "paint": {"line-color": "@c_CHGRD", "line-width": {"base": 1.5, "stops": [[12, 3], [17, 12]]}}},
        # Cables, pipelines and other lines drawn in the feature's own style.
        {"id": "__comp__lines", "type": "line", "source": "charts", "source-layer": "layer_lines",
         "layout": {"color": "{color}", "dlen": "{dlen}", "dgap": "{dgap}", "width": "{width}",
                    "lpriority": "{lpriority}"}},
        {"id": "fishing_break_line", "type": "line", "source": "charts", "source-layer": "layer_fishing_line",
         "paint": {"line-color": "@c_FISH", "line-width": 1.5, "line-dasharray": [3, 2]}},
        # Light sectors: the arc image of each light's instruction.
        {"id": "__carc__enc_imak_style", "type": "line", "source": "charts", "source-layer": "layer_lights",
         "minzoom": 9, "filter": ["has", "carc"], "layout": {"icon-instruction": "{carc}"}},
        {"id": "fishing_break_point", "type": "circle", "source": "charts", "source-layer": "layer_fishing_point",
         "paint": {"circle-color": "@c_FISH", "circle-radius": 4, "circle-stroke-color": "@c_HALO",
                   "circle-stroke-width": 1}},
        icon("chart_achare_icon", "layer_achare", "anchorage", ["==", "$type", "Point"], minzoom=11),
        icon("chart_uwtroc", "layer_uwtroc", "rock", minzoom=12),
        icon("chart_wrecks", "layer_wrecks", "wreck", minzoom=12),
        # Buoys and beacons, drawn with their base on the charted point.
        # Lateral buoys by shape (int1) and colour (char2), so that either
        # IALA region draws as charted; cardinals by quadrant (int1); the
        # other marks by class. A shape or colour without a symbol draws
        # the unknown-mark symbol.
        mark("chart_boylat", "layer_boylat", "boylat_{int1}_{char2}",
             ["all", ["in", "int1"] + BUOY_SHAPES, ["in", "char2"] + LATERAL_COLOURS]),
        mark("chart_boylat_other", "layer_boylat", "mark_unknown",
             ["any", ["!in", "int1"] + BUOY_SHAPES, ["!in", "char2"] + LATERAL_COLOURS]),
        mark("chart_bcnlat", "layer_bcnlat", "bcnlat_{char2}", ["in", "char2"] + LATERAL_COLOURS),
        mark("chart_bcnlat_other", "layer_bcnlat", "mark_unknown", ["!in", "char2"] + LATERAL_COLOURS),
        mark("chart_boycar", "layer_boycar", "boycar_{int1}", ["in", "int1", 1, 2, 3, 4]),
        mark("chart_boycar_other", "layer_boycar", "mark_unknown", ["!in", "int1", 1, 2, 3, 4]),
        mark("chart_bcncar", "layer_bcncar", "bcncar_{int1}", ["in", "int1", 1, 2, 3, 4]),
        mark("chart_bcncar_other", "layer_bcncar", "mark_unknown", ["!in", "int1", 1, 2, 3, 4]),
        mark("chart_boysaw", "layer_boysaw", "boysaw", ["!=", "int0", 4]),
        mark("chart_boysaw_pillar", "layer_boysaw", "boysaw_pillar", ["==", "int0", 4]),
        mark("chart_boyisd", "layer_boyisd", "boyisd"),
        mark("chart_boyspp", "layer_boyspp", "boyspp"),
        # Names of the marks (R1, G1 ...) beside them at harbour zooms.
        *mark_names(["layer_boylat", "layer_bcnlat", "layer_boycar", "layer_bcncar", "layer_boysaw",
                    "layer_boyisd", "layer_boyspp"]),
        # Soundings in the user's depth unit, with the depth offset: those
        # shallower than the safety depth in black, deeper ones in grey;
        # drying heights (negative depths) underlined. Both limits are
        # charted depths less the offset, so the depth shown decides.
        sounding("chart_soundg_deep", [">=", "real0", "@__getSafetyDepth__"], "@c_SNDG1"),
        sounding("chart_soundg_shallow", ["all", ["<", "real0", "@__getSafetyDepth__"],
                                          [">=", "real0", "@__getDryingDepth__"]], "@c_SNDG2"),
        sounding("chart_soundg_drying", ["<", "real0", "@__getDryingDepth__"], "@c_SNDG2", "sounding_drying"),
        # Light descriptions: character and period, height in the user's
        # height unit and range ("Fl WRG 3s 6m 6M"). Lights that share a
        # point are stacked one line apart (int0: the light's line in the
        # stack, 0 for the first), far enough apart that their collision
        # boxes do not meet, so that none hides another. A description
        # stays on one line, as charts print it: wrapped at the default
        # width of 10 ems, "Fl WRG 3s 19.7ft 6M" takes two lines, its second
        # meets the line of the light below, and two labels at one anchor
        # never part, so it would be dropped at every zoom. Above the
        # soundings, which are placed whatever they overlap: the lights'
        # labels are placed first, so a neighbouring sounding never drops
        # one.
        {"id": "chart_lights", "type": "symbol", "source": "charts", "source-layer": "layer_lights", "minzoom": 9,
         "layout": {"icon-image": "light_flare", "icon-anchor": "bottom", "icon-allow-overlap": True,
                    "icon-ignore-placement": True,
                    "text-field": "{ltxt1}", "text-format": "{ltxt1}, !{real0}h!%h%, !{ltxt2}",
                    "text-font": FONT, "text-size": 10, "text-max-width": 40,
                    "text-offset": {"type": "categorical", "property": "int0", "default": [1.2, 0.6],
                                    "stops": [[0, [1.2, 0.6]], [1, [1.2, 2.5]], [2, [1.2, 4.4]]]},
                    "text-anchor": "left", "text-optional": True},
         "paint": {"text-color": "@c_CHMGT", "text-halo-color": "@c_HALO", "text-halo-width": 1}},
        # The bridge's clearance once, beside the bridge's western end: a
        # point label sits on the first point of each piece of the line,
        # and only the piece that starts inside its tile keeps it.
        {"id": "chart_bridge_label", "type": "symbol", "source": "charts", "source-layer": "layer_bridge",
         "minzoom": 13, "layout": {"text-field": "{frmtd}", "text-font": FONT, "text-size": 10,
                                   "symbol-placement": "point", "symbol-avoid-edges": True,
                                   "text-anchor": "top-left", "text-offset": [0.2, 0.9],
                                   "text-max-width": 30},
         "paint": {"text-color": "@c_CHBLK", "text-halo-color": "@c_HALO", "text-halo-width": 1}},
        label("chart_seaare_label", "charts", "layer_seaare", "{char0}", FONT_ITALIC, 13, 9, colour="@c_CHBLK"),
        label("chart_lndrgn_label", "charts", "layer_lndrgn", "{char0}", FONT, 12, 10),
        label("chart_hrbfac_label", "charts", "layer_hrbfac", "{char0}", FONT_BOLD, 11, 12),
        # Area names at the area's charted point (a point feature of the
        # area's class): a name placed inside the tile pieces of an area
        # would repeat in every tile the area crosses.
        label("chart_buaare_label", "charts", "layer_buaare", "{char0}", FONT_BOLD, 11, 11,
              ["==", "$type", "Point"]),
        dict(label("chart_achare_label", "charts", "layer_achare", "{char0}", FONT_ITALIC, 11, 12,
                   ["==", "$type", "Point"], colour="@c_CHMGT"),
             layout={"text-field": "{char0}", "text-font": FONT_ITALIC, "text-size": 11, "text-max-width": 8,
                     "text-anchor": "top", "text-offset": [0, 0.9]}),
        icon("chart_tidestn", "layer_tidestn", "tide_station", minzoom=10),
        # Station layers: the tide-station hit test looks these ids up.
        icon("qov_tides_lyr", "qov_tides_lyr", "tide_station", minzoom=8, source="qovweather"),
        icon("qov_currents_lyr", "qov_currents_lyr", "current_station", minzoom=8, source="qovweather"),
        icon("qov_actcurrents_lyr", "qov_actcurrents_lyr", "actcurr_station", minzoom=8, source="qovweather"),
        # Download grid: one part per cell, coloured by its availability.
        {"id": "__comp__grid__", "type": "fill", "source": "downloadgrid", "source-layer": "downloadgrid",
         "layout": {"priority": "{state}"}},
        {"id": "downloadgrid_outline", "type": "line", "source": "downloadgrid", "source-layer": "downloadgrid",
         "paint": {"line-color": "@c_CHGRD", "line-width": 1}},
    ]


def style(scheme):
    return {
        "version": 8,
        "name": NAMES[scheme],
        "center": [10.0, 54.0],
        "zoom": 3,
        "sprite": SPRITES[scheme],
        "glyphs": GLYPHS,
        "constants": dict(SCHEMES[scheme]),
        "sources": sources(),
        "layers": basemap_layers() + chart_layers(),
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "styles", "plain")
    keys = set(SCHEMES["day"])
    for scheme, table in SCHEMES.items():
        if set(table) != keys:
            sys.stderr.write("make_styles.py: scheme %s lacks or adds colours: %s\n"
                             % (scheme, sorted(keys ^ set(table))))
            return 1
    for scheme, name in FILES.items():
        path = os.path.join(out, name)
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(style(scheme), f, indent=1, sort_keys=False)
            f.write("\n")
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
