#!/bin/sh
# Regenerates the glyph range fixture of the symbol tests from DejaVu Sans
# (fonts-dejavu-core), under the font stack name the styles use.
#   tools/glyph_build/make_fixtures.sh build/tools/glyph_build/glyph_build
set -eu
tool=${1:?path of the built glyph_build}
here=$(cd "$(dirname "$0")/../.." && pwd)
"$tool" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "Noto Sans Regular" \
    "$here/tests/data/symbols/glyphs" 0-255
