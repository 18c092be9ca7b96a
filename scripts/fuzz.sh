#!/bin/sh
# Builds every libFuzzer target of tools/fuzz (clang, AddressSanitizer +
# UndefinedBehaviorSanitizer, in build-fuzz) and runs each for a bounded
# time from its seed folder, into a scratch corpus; any finding fails.
#   scripts/fuzz.sh                  every target, 30 s each
#   QOV_FUZZ_SECONDS=600 scripts/fuzz.sh gpx_import_fuzzer
#   QOV_JOBS=6 scripts/fuzz.sh       at most 6 compile jobs
# A finding is kept in build-fuzz/findings/<target>/ with the sanitizer's report.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
BUILD=$ROOT/build-fuzz
SECONDS_EACH=${QOV_FUZZ_SECONDS:-30}
CC=${FUZZ_CC:-clang}
CXX=${FUZZ_CXX:-clang++}

# Every target with its seed folder ("-": it starts from nothing).
TARGETS="
style_parser_fuzzer:seeds
vector_tile_fuzzer:vector_tile_seeds
triangulate_fuzzer:-
glyph_pbf_fuzzer:seeds_glyph_pbf
sprite_json_fuzzer:seeds_sprite_json
gpx_import_fuzzer:seeds_gpx
kml_import_fuzzer:seeds_kml
import_by_content_fuzzer:seeds_import_by_content
nmea_stream_fuzzer:seeds_nmea_stream
nmea_replay_fuzzer:seeds_nmea_replay
nmea_connection_xml_fuzzer:seeds_nmea_connection_xml
geojson_fuzzer:seeds_geojson
archive_fuzzer:seeds_archive
wmm_coefficients_fuzzer:seeds_wmm
server_reply_fuzzer:seeds_server_reply
tide_db_fuzzer:seeds_tide_db
options_file_fuzzer:seeds_options
map_widget_calls_fuzzer:seeds_map_widget_calls
chart_files_fuzzer:seeds_chart_files
first_start_fuzzer:seeds_first_start
offline_region_fuzzer:seeds_offline_region
identity_files_fuzzer:seeds_identity_files
track_index_fuzzer:seeds_track_index
store_files_fuzzer:seeds_store_files
cache_and_asset_fuzzer:seeds_cache_and_asset
chart_store_fuzzer:seeds_chart_store
source_lists_fuzzer:seeds_source_lists
label_text_fuzzer:seeds_label_text
raster_image_fuzzer:seeds_raster_image
chart_tile_fuzzer:seeds_chart_tile
resource_url_fuzzer:seeds_resource_url
track_analysis_fuzzer:seeds_track_analysis
typed_coordinates_fuzzer:seeds_typed_coordinates
"
# A target added to tools/fuzz and not listed here fails the run.
for t in $(sed -n 's/^ *qov_fuzzer(\([a-z_]*\) .*/\1/p' "$ROOT/tools/fuzz/CMakeLists.txt"); do
    echo "$TARGETS" | grep -q "^$t:" || { echo "fuzz.sh: $t has no seed folder here" >&2; exit 2; }
done

LAUNCHER=
command -v ccache >/dev/null 2>&1 && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
mkdir -p "$BUILD"
# shellcheck disable=SC2086
CC=$CC CXX=$CXX cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOV_BUILD_TESTS=OFF \
    -DQOV_BUILD_FUZZERS=ON -DQOV_SANITIZE=address $LAUNCHER \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -fsanitize-ignorelist=$ROOT/tools/fuzz/ubsan_ignorelist.txt" \
    "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link" >"$BUILD/configure.log" 2>&1 ||
    { cat "$BUILD/configure.log" >&2; exit 1; }

WANTED=${*:-$(echo "$TARGETS" | sed -n 's/:.*//p')}
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "${QOV_JOBS:-$(nproc)}" --target $WANTED

export ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
passed=0
failed=0
for t in $WANTED; do
    seeds=$(echo "$TARGETS" | sed -n "s/^$t://p")
    corpus=$(mktemp -d)
    findings=$BUILD/findings/$t
    rm -rf "$findings" && mkdir -p "$findings"
    set -- "$corpus"
    [ "$seeds" != - ] && set -- "$corpus" "$ROOT/tools/fuzz/$seeds"
    echo "fuzz: $t for ${SECONDS_EACH} s"
    if "$BUILD/tools/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$@" >"$findings/log.txt" 2>&1; then
        passed=$((passed + 1))
        grep -E '^stat::number_of_executed_units' "$findings/log.txt" || true
    else
        failed=$((failed + 1))
        echo "fuzz: $t found a fault (kept in $findings):" >&2
        tail -n 60 "$findings/log.txt" >&2
    fi
    rm -rf "$corpus"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
