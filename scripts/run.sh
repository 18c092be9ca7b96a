#!/bin/sh
# Installs what is needed, builds everything and starts the application.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh" "$ROOT/build"
APP="$ROOT/build/launcher/seabrim-qt"
if [ ! -x "$APP" ]; then
    echo "run: the build did not produce seabrim-qt ($APP)." >&2
    echo "run: see README.md for what works today; scripts/test.sh runs the tests." >&2
    exit 1
fi
QOV_APP_ASSETS_DIR="${QOV_APP_ASSETS_DIR:-$ROOT/assets}" exec "$APP" "$@"
