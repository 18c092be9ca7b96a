#!/bin/sh
# Rebuilds the generated assets under assets/styles from their sources in
# tools/: the nautical styles, alarm sounds, marker/AIS/station images, the
# waypoint icon list, the nautical sprite sheets, the glyph ranges of the
# styles' font stacks, the demo chart and the world base map under
# assets/charts.
#
#     tools/assets/make_assets.sh [BUILD_DIR]
#
# BUILD_DIR (default: build) holds the built sprite_build and glyph_build
# programs. QOV_ASSETS_OUT names another folder to write the assets into
# (default: the tree's assets/), so that a check can compare the two. Needs sox, lame, python3, ogr2ogr, sqlite3 and gmt (with
# gmt-gshhg-low). The output is reproducible: the
# sounds are synthesised, the images drawn from the SVG the icon script
# writes, the glyphs rendered from Debian's DejaVu fonts.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
out_root=${QOV_ASSETS_OUT:-$root/assets}
styles=$out_root/styles
sprite_build=$build/tools/sprite_build/sprite_build
glyph_build=$build/tools/glyph_build/glyph_build
asset_scramble=$build/tools/asset_scramble/asset_scramble
fonts=/usr/share/fonts/truetype/dejavu

for tool in "$sprite_build" "$glyph_build" "$asset_scramble"; do
    [ -x "$tool" ] || { echo "make_assets.sh: $tool is not built" >&2; exit 1; }
done
for tool in sox lame python3; do
    command -v "$tool" >/dev/null || { echo "make_assets.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

# --- Sounds -------------------------------------------------------------
# Each alarm has its own pattern so that it can be told by ear; every alarm
# also plays the short tone.
mp3() { # NAME SOX-SYNTH-ARGS...
    name=$1; shift
    sox -q -R -D -n -r 22050 -c 1 -b 16 "$work/$name.wav" "$@"
    lame --quiet -m m -b 64 --noreplaygain -t "$work/$name.wav" "$work/$name.mp3"
    # lame writes no date or encoder run id, so the same input gives the same bytes
    mv "$work/$name.mp3" "$styles/$name.mp3"
}
mkdir -p "$styles"
mp3 tingsound synth 0.35 sine 1320 fade q 0.005 0.35 0.3
mp3 minimum_depth_breached synth 0.18 sine 440 pad 0 0.07 repeat 3 fade q 0.01 1.0 0.05
mp3 maximum_depth_breached synth 0.18 sine 660 pad 0 0.07 repeat 3 fade q 0.01 1.0 0.05
mp3 minimum_wind_speed_breached synth 0.9 sine 500-900 fade q 0.01 0.9 0.05
mp3 maximum_wind_speed_breached synth 0.9 sine 900-500 fade q 0.01 0.9 0.05
mp3 anchoralarm synth 0.25 square 880 pad 0 0.1 repeat 4 vol 0.5 fade q 0.01 1.75 0.05

# --- Styles -------------------------------------------------------------
# The plain documents stay in styles/plain for review and checks; the map
# loads the scrambled copies.
mkdir -p "$styles/plain"
python3 "$here/make_styles.py" "$styles/plain"
rm -f "$styles/plain/nautical-v6-night.json" "$styles/nautical-v6-night.json"
for f in "$styles"/plain/nautical-v6*.json; do
    "$asset_scramble" style "$f" "$styles/$(basename "$f")" >/dev/null
done
# The descriptions of the built-in sources the styles name.
python3 "$here/make_sources.py" "$styles/plain" "$styles"

# --- Images -------------------------------------------------------------
python3 "$here/make_icons.py" "$work/icons"
cp "$work/icons/wpticons.txt" "$styles/wpticons.txt"

# One image: a sheet of a single icon is the icon itself, scrambled.
png() { # SVG OUTPNG
    one=$work/one
    rm -rf "$one" && mkdir -p "$one"
    cp "$1" "$one/"
    "$sprite_build" "$one" "$work/sheet" >/dev/null
    # the marker layer and the icon readers take images scrambled
    "$asset_scramble" image "$work/sheet.png" "$2" >/dev/null
}
rm -rf "$styles/naut_images"
mkdir -p "$styles/naut_images/imak"
for f in "$work"/icons/naut/*.svg; do
    png "$f" "$styles/naut_images/$(basename "$f" .svg).png"
done
for f in "$work"/icons/imak/*.svg; do
    png "$f" "$styles/naut_images/imak/$(basename "$f" .svg).png"
done

rm -rf "$styles/sprites"
mkdir -p "$styles/sprites"
"$sprite_build" "$work/icons/sprite" "$styles/sprites/nautical" >/dev/null
# the dusk style's symbols, in the dusk colours
"$sprite_build" "$work/icons/sprite-dusk" "$styles/sprites/nautical-dusk" >/dev/null

# --- Glyphs -------------------------------------------------------------
# The ranges of the scripts that are written left to right and need no
# shaping: Basic Latin and Latin-1; Latin Extended-A; Latin Extended-B
# (Romanian s and t with comma below), IPA and the spacing modifier letters
# (the okina); Greek and the combining marks; Cyrillic; Cyrillic Supplement
# and Armenian; Georgian; Latin Extended Additional (Vietnamese, Welsh);
# Greek Extended; general punctuation, super- and subscripts and the
# currency signs; letterlike symbols, number forms and arrows.
glyph_ranges="0-255 256-511 512-767 768-1023 1024-1279 1280-1535 4096-4351 7680-7935 7936-8191 8192-8447 8448-8703"
# Right-to-left letters are left out of every range: labels are laid out
# left to right with no reordering, and those words would read backwards.
# Hebrew, Arabic, Syriac, Arabic Supplement, Thaana, N'Ko, Samaritan,
# Mandaic, Syriac Supplement and Arabic Extended-B and -A; the right-to-left
# mark, embedding, override and isolate; the Hebrew and Arabic presentation
# forms.
leave_out="--leave-out 0590..08FF --leave-out 200F --leave-out 202B --leave-out 202E --leave-out 2067"
leave_out="$leave_out --leave-out FB1D..FDFF --leave-out FE70..FEFF"
rm -rf "$styles/glyphs"
mkdir -p "$styles/glyphs"
glyphs() { # FONT STACK
    # shellcheck disable=SC2086 # the lists split into arguments
    "$glyph_build" $leave_out "$fonts/$1" "$2" "$styles/glyphs" $glyph_ranges >/dev/null
}
glyphs DejaVuSans.ttf DejaVuSans
glyphs DejaVuSans-Bold.ttf DejaVuSans-Bold
glyphs DejaVuSans-Oblique.ttf DejaVuSans-Oblique
# "osb", the stack of the weather overlays' value labels: bold sans.
glyphs DejaVuSans-Bold.ttf osb

# --- Application identity -----------------------------------------------
# app_type_gen.xml: the version of the project (CMakeLists.txt) and the
# revision of the identity file, read back at start-up and shown in About.
version=$(sed -n 's/^project(seabrim .*VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "make_assets.sh: no project version in CMakeLists.txt" >&2; exit 1; }
printf '<apptypegen vs="%s" vi="1"/>\n' "$version" > "$work/app_type_gen.xml"
"$asset_scramble" text "$work/app_type_gen.xml" "$out_root/app_type_gen.xml" >/dev/null

# --- Demo chart ---------------------------------------------------------
"$root/tools/demo_chart/make_demo_chart.sh" "$out_root/charts" "$styles"

# --- Base map -----------------------------------------------------------
# The slowest step (about two minutes); QOV_SKIP_BASEMAP=1 keeps the
# committed store.
if [ "${QOV_SKIP_BASEMAP:-0}" != 1 ]; then
    "$root/tools/basemap/make_basemap.sh" "$out_root/charts" "$styles/basemap"
fi

echo "make_assets.sh: assets rebuilt under $out_root"
