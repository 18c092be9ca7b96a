#!/bin/sh
# Configures and builds the tree with CMake and Ninja.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
#   QOV_JOBS=N limits the parallel compile jobs (default: all processors)
#   QOV_BUILD_TARGET=t builds only that target (default: everything)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
[ $# -gt 0 ] && shift
cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@"
cmake --build "$BUILD" --parallel "${QOV_JOBS:-$(nproc)}" ${QOV_BUILD_TARGET:+--target "$QOV_BUILD_TARGET"}
