#!/bin/sh
# Rebuilds the main window's button icons (app/mainwin/icons/*.png)
# from make_window_icons.py, or with the set "route" the route editor's
# (app/overlays/icons/*.png) from make_route_icons.py, with sprite_build (a
# sheet of one icon is the icon itself).
#
#     tools/assets/make_window_icons.sh [BUILDDIR] [window|route]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
sprite_build=$build/tools/sprite_build/sprite_build
[ -x "$sprite_build" ] || { echo "make_window_icons.sh: $sprite_build is not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
case ${2:-window} in
route) out=$root/app/overlays/icons; script=make_route_icons.py ;;
*) out=$root/app/mainwin/icons; script=make_window_icons.py ;;
esac
mkdir -p "$out"
python3 "$here/$script" "$work/svg"
for f in "$work"/svg/*.svg; do
    name=$(basename "$f" .svg)
    rm -rf "$work/one" && mkdir -p "$work/one"
    cp "$f" "$work/one/"
    "$sprite_build" "$work/one" "$work/sheet" >/dev/null
    cp "$work/sheet.png" "$out/$name.png"
done
echo "make_window_icons.sh: $(ls "$out"/*.png | wc -l) icons in $out"
