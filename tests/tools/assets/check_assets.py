#!/usr/bin/env python3
"""Checks the shipped assets against what the program and the styles ask of
them:

- every nautical style (the plain copy in styles/plain) loads with
  style_check without a warning or error, is what tools/assets/make_styles.py
  writes today, and the shipped styles/NAME is its scrambled copy;
- every sprite image and font stack a style names, or the program adds to
  it, exists (sprite index at both pixel ratios, each glyph range of
  GLYPH_RANGES of each stack);
- the alarm sounds, the marker and the 14 AIS target images, the 15 wind
  and the wave arrow images, the station icons and the waypoint icons (with
  their list) exist and, unscrambled, are of their type;
- the descriptions of the built-in sources the styles name (base map,
  raster charts, stations, download grid) exist, unscramble where the
  source reads them with the description key, load as a tileset through
  style_check without a warning, and are what make_sources.py writes.

    check_assets.py STYLE_CHECK ASSET_SCRAMBLE ASSETS_DIR MAKE_STYLES

Prints one line per fault and exits 1 when there is any.
"""
import json
import os
import subprocess
import sys
import tempfile

STYLES = ["nautical-v6.json", "nautical-v6-dusk.json"]
SOUNDS = ["minimum_depth_breached", "maximum_depth_breached", "minimum_wind_speed_breached",
          "maximum_wind_speed_breached", "tingsound", "anchoralarm"]
AIS_PREFIXES = ["aged", "sart", "bs", "aton", "classb", "classa", "rest"]
MARKERS = ["darkred_marker", "red_marker", "darkviolet_marker", "orange_marker", "purple_marker",
           "ball", "myloc", "predicted_path", "wind_direction"]
STATION_ICONS = ["tide", "current", "actcurr"]
# the ranges make_assets.sh builds for every stack: the left-to-right scripts
# that need no shaping
GLYPH_RANGES = ["0-255", "256-511", "512-767", "768-1023", "1024-1279", "1280-1535", "4096-4351",
                "7680-7935", "7936-8191", "8192-8447", "8448-8703"]
# stacks of layers the program adds to the style at run time (the weather
# overlays' value labels)
RUNTIME_FONT_STACKS = ["osb"]
WEATHER_ARROWS = ["qov_wind_arrow_%d" % i for i in range(15)] + ["qov_wave_arrow_0"]
# source id: (description file under styles/, source type, scrambled with
# the description key, layers it must name or None)
SOURCES = {
    "basemap": ("basemap/basemap.json", "vector", False, ["land"]),
    "qovraster": ("qovraster.json", "raster", True, None),
    "qovweather": ("qovweather.json", "vector", True,
                   ["qov_tides_lyr", "qov_currents_lyr", "qov_actcurrents_lyr"]),
    "downloadgrid": ("downloadgrid.json", "vector", False, ["downloadgrid"]),
}
# logged for every tileset read, whatever it holds
TILESET_CENTER_LOG = "warning: TileSetCenter: "

faults = []


def fault(text):
    faults.append(text)
    print("FAULT: " + text)


SCRAMBLE = None  # the asset_scramble program


def unscrambled(kind, path):
    """The bytes of a scrambled asset, or None when it cannot be read."""
    if not os.path.isfile(path):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "plain")
        run = subprocess.run([SCRAMBLE, kind, path, out], capture_output=True, text=True)
        if run.returncode != 0:
            return None
        with open(out, "rb") as f:
            return f.read()


def is_png(path, scrambled=False):
    if scrambled:
        data = unscrambled("image", path)
        return data is not None and data[:8] == b"\x89PNG\r\n\x1a\n"
    try:
        with open(path, "rb") as f:
            return f.read(8) == b"\x89PNG\r\n\x1a\n"
    except OSError:
        return False


def is_mp3(path):
    try:
        with open(path, "rb") as f:
            head = f.read(4)
    except OSError:
        return False
    return head[:3] == b"ID3" or (len(head) >= 2 and head[0] == 0xFF and (head[1] & 0xE0) == 0xE0)


def walk_values(node, key=None):
    """Yields (key, value) of every member of the document, at any depth."""
    if isinstance(node, dict):
        for k, v in node.items():
            yield k, v
            yield from walk_values(v, k)
    elif isinstance(node, list):
        for v in node:
            yield from walk_values(v, key)


def images_named(style):
    names = set()
    for layer in style.get("layers", []):
        for group in ("layout", "paint"):
            for prop in ("icon-image", "fill-pattern", "line-pattern", "fill-image"):
                value = layer.get(group, {}).get(prop)
                texts = [value] if isinstance(value, str) else (
                    [s[1] for s in value.get("stops", [])] if isinstance(value, dict) else [])
                for text in texts:
                    if isinstance(text, str) and text and "{" not in text:
                        names.add(text)
    return names


def font_stacks(style):
    stacks = set()
    for layer in style.get("layers", []):
        value = layer.get("layout", {}).get("text-font")
        if isinstance(value, list):
            stacks.add(",".join(value))
        elif isinstance(value, dict):
            for stop in value.get("stops", []):
                stacks.add(",".join(stop[1]))
    return stacks


def asset_path(assets, url, suffix=""):
    prefix = "asset://"
    if not url.startswith(prefix):
        return None
    return os.path.join(assets, url[len(prefix):] + suffix)


def check_style(style_check, assets, name):
    path = os.path.join(assets, "styles", "plain", name)
    shipped = unscrambled("style", os.path.join(assets, "styles", name))
    with open(path, "rb") as f:
        if shipped != f.read():
            fault("styles/%s is not the scrambled copy of styles/plain/%s" % (name, name))
    try:
        with open(path, encoding="utf-8") as f:
            style = json.load(f)
    except (OSError, ValueError) as e:
        fault("%s: not readable JSON (%s)" % (name, e))
        return
    run = subprocess.run([style_check, path], capture_output=True, text=True)
    if run.returncode != 0:
        fault("%s: style_check exit %d: %s" % (name, run.returncode, run.stderr.strip()))
    in_log = False
    for line in run.stdout.splitlines():
        if line == "log:":
            in_log = True
        elif in_log and line.strip():
            fault("%s: %s" % (name, line.strip()))
    layers = [l.get("id") for l in style.get("layers", [])]
    for wanted in ("__comp__depare", "__comp__grid__", "__carc__enc_imak_style", "background",
                   "background_loading", "fishing_break_line", "fishing_break_point",
                   "qov_tides_lyr", "qov_currents_lyr", "qov_actcurrents_lyr"):
        if wanted not in layers:
            fault("%s: no layer %s" % (name, wanted))
    constants = style.get("constants", {})
    for token in ("@c_DEPIT", "@c_DEPVS", "@c_DEPMS", "@c_DEPMD", "@c_DEPDW"):
        if token not in constants:
            fault("%s: no constant %s" % (name, token))
    for key, value in walk_values(style.get("layers", [])):
        if isinstance(value, str) and value.startswith("@c_") and value not in constants:
            fault("%s: %s names the missing constant %s" % (name, key, value))

    sprite = asset_path(assets, style.get("sprite", ""))
    if sprite is None:
        fault("%s: sprite is not an asset URL" % name)
    else:
        for ratio in ("", "@2x"):
            try:
                with open(sprite + ratio + ".json", encoding="utf-8") as f:
                    index = json.load(f)
            except (OSError, ValueError):
                fault("%s: sprite index %s%s.json missing or unreadable" % (name, sprite, ratio))
                continue
            if not is_png(sprite + ratio + ".png"):
                fault("%s: sprite sheet %s%s.png missing" % (name, sprite, ratio))
            for image in sorted(images_named(style)):
                if image not in index:
                    fault("%s: sprite%s lacks the image %s" % (name, ratio, image))
    glyphs = style.get("glyphs", "")
    for stack in sorted(font_stacks(style) | set(RUNTIME_FONT_STACKS)):
        for r in GLYPH_RANGES:
            url = glyphs.replace("{fontstack}", stack).replace("{range}", r)
            file = asset_path(assets, url)
            if file is None or not os.path.isfile(file) or os.path.getsize(file) == 0:
                fault("%s: no glyph range %s of the font stack %s" % (name, r, stack))


def check_files(assets):
    styles = os.path.join(assets, "styles")
    for sound in SOUNDS:
        if not is_mp3(os.path.join(styles, sound + ".mp3")):
            fault("sound %s.mp3 missing or not MP3" % sound)
    naut = os.path.join(styles, "naut_images")
    ais = [p + "_ais_" + s for p in AIS_PREFIXES for s in ("extended", "circle")]
    if len(ais) != 14:
        fault("the AIS icon list has %d names" % len(ais))
    for image in ais + MARKERS + WEATHER_ARROWS:
        if not is_png(os.path.join(naut, image + ".png"), True):
            fault("image naut_images/%s.png missing" % image)
    for image in STATION_ICONS:
        if not is_png(os.path.join(naut, "imak", image + ".png"), True):
            fault("image naut_images/imak/%s.png missing" % image)
    try:
        with open(os.path.join(styles, "wpticons.txt"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        fault("wpticons.txt missing")
        return
    width = len(lines[0].split(",")) if lines else 0
    if width != 2 or (len(lines) - 1) % 2:
        fault("wpticons.txt: header or record layout wrong")
        return
    for i in range(1, len(lines), 2):
        icon = lines[i]
        folder = naut if icon.endswith("_marker") else os.path.join(naut, "imak")
        if not is_png(os.path.join(folder, icon + ".png"), True):
            fault("waypoint icon %s has no image" % icon)


def check_sources(style_check, assets, make_styles):
    sys.path.insert(0, os.path.join(os.path.dirname(make_styles), "..", "demo_chart"))
    import chart_keys
    styles = os.path.join(assets, "styles")
    for name in STYLES:
        with open(os.path.join(styles, "plain", name), encoding="utf-8") as f:
            declared = json.load(f).get("sources", {})
        for sid, (file, kind, _, _) in SOURCES.items():
            source = declared.get(sid, {})
            if source.get("url") != "asset://styles/" + file or source.get("type") != kind:
                fault("%s: source %s is not the %s source of styles/%s" % (name, sid, kind, file))
    for sid, (file, kind, scrambled, layers) in SOURCES.items():
        try:
            with open(os.path.join(styles, file), "rb") as f:
                data = f.read()
        except OSError:
            fault("no source description styles/%s" % file)
            continue
        if scrambled:
            data = chart_keys.xor(data, chart_keys.DESCRIPTION_KEY)
        try:
            tileset = json.loads(data.decode("utf-8"))
        except ValueError as e:
            fault("styles/%s does not read as JSON%s (%s)" % (file, " once unscrambled" if scrambled else "", e))
            continue
        named = [l.get("id") for l in tileset.get("vector_layers", [])]
        for layer in layers or []:
            if layer not in named:
                fault("styles/%s does not name the layer %s" % (file, layer))
        # Loaded as an inline tileset of a one-source style, the description
        # goes through the engine's tileset reader.
        source = {"type": kind}
        source.update(tileset)
        with tempfile.TemporaryDirectory() as tmp:
            doc = os.path.join(tmp, "style.json")
            with open(doc, "w", encoding="utf-8") as f:
                json.dump({"version": 8, "sources": {sid: source}, "layers": []}, f)
            run = subprocess.run([style_check, doc], capture_output=True, text=True)
        lines = run.stdout.splitlines()
        log = lines[lines.index("log:") + 1:] if "log:" in lines else []
        for line in log:
            if line.strip() and not line.strip().startswith(TILESET_CENTER_LOG):
                fault("styles/%s: %s" % (file, line.strip()))
        if run.returncode != 0 or not any(l.startswith("  %s %s " % (sid, kind)) for l in lines):
            fault("styles/%s: style_check did not load it as a %s source" % (file, kind))
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, os.path.join(os.path.dirname(make_styles), "make_sources.py"),
                        os.path.join(tmp, "plain"), tmp], check=True)
        for folder, _, files in os.walk(tmp):
            for file in files:
                made = os.path.join(folder, file)
                shipped = os.path.join(styles, os.path.relpath(made, tmp))
                with open(made, "rb") as a:
                    want = a.read()
                try:
                    with open(shipped, "rb") as b:
                        same = b.read() == want
                except OSError:
                    same = False
                if not same:
                    fault("styles/%s differs from what make_sources.py writes" % os.path.relpath(made, tmp))


def check_reproducible(assets, make_styles):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, make_styles, tmp], check=True)
        for name in STYLES:
            with open(os.path.join(tmp, name), "rb") as a, \
                    open(os.path.join(assets, "styles", "plain", name), "rb") as b:
                if a.read() != b.read():
                    fault("%s differs from what make_styles.py writes" % name)


def main():
    global SCRAMBLE
    if len(sys.argv) != 5:
        sys.stderr.write("usage: check_assets.py STYLE_CHECK ASSET_SCRAMBLE ASSETS_DIR MAKE_STYLES\n")
        return 2
    style_check, SCRAMBLE, assets, make_styles = sys.argv[1:]
    for name in STYLES:
        check_style(style_check, assets, name)
    check_files(assets)
    check_sources(style_check, assets, make_styles)
    check_reproducible(assets, make_styles)
    print("%d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
