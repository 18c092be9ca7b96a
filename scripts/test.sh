#!/bin/sh
# Installs what is needed, builds everything and runs the tests.
#   scripts/test.sh                     all tests
#   scripts/test.sh -L gl               only one label (any ctest arguments pass on);
#                                       given first, -L REGEX also builds only what
#                                       the tests of those labels run
#   QOV_SANITIZE=address scripts/test.sh -L runtime    ASan+UBSan build in build-asan
#   QOV_SANITIZE=thread  scripts/test.sh -L runtime    TSan build in build-tsan
#   QOV_JOBS=6 scripts/test.sh          at most 6 compile jobs and 6 tests at a time
#   QOV_WERROR=1 scripts/test.sh        every compiler warning is an error (as in CI)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
SAN=${QOV_SANITIZE:-}
case "$SAN" in
    "") BUILD=$ROOT/build ;;
    address) BUILD=$ROOT/build-asan ;;
    thread) BUILD=$ROOT/build-tsan ;;
    *) echo "QOV_SANITIZE must be empty, address or thread" >&2; exit 2 ;;
esac
LABELS=
if [ $# -ge 2 ] && [ "$1" = "-L" ]; then
    LABELS=$2
    export QOV_BUILD_TARGET=label_tests
else
    unset QOV_BUILD_TARGET
fi
WERROR=OFF
[ "${QOV_WERROR:-0}" = 1 ] && WERROR=ON
# The plain build carries no debug information: it is a third of the size
# and links faster; the sanitizer builds keep theirs for their reports.
if [ -z "$SAN" ]; then
    "$ROOT/scripts/build.sh" "$BUILD" -DQOV_SANITIZE= -DQOV_BUILD_TESTS=ON "-DQOV_TEST_LABELS=$LABELS" "-DQOV_WERROR=$WERROR" \
        -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
else
    # GCC's sanitizer builds warn of uninitialized reads inside the standard
    # library that cannot happen: warnings stay warnings there.
    "$ROOT/scripts/build.sh" "$BUILD" -DQOV_SANITIZE="$SAN" -DQOV_BUILD_TESTS=ON "-DQOV_TEST_LABELS=$LABELS" \
        -DQOV_WERROR=OFF
fi
export LIBGL_ALWAYS_SOFTWARE=1
# The suppression files name leaks and races inside Qt and D-Bus only.
SUPP=$ROOT/scripts/sanitizers
if [ "$SAN" = "thread" ]; then
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$SUPP/tsan.supp"
    # With no session bus, libdbus starts one itself: it forks from Qt's D-Bus
    # thread, and a child forked by a threaded program under ThreadSanitizer
    # can hang for good on a lock another thread held. A bus address that
    # does not exist fails at once instead.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/seabrim-test-bus
fi
if [ "$SAN" = "address" ]; then
    export ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$SUPP/lsan.supp print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
    # Mesa unloads its driver before the leak check, which then cannot say
    # whose frames those were: the GL test programs preload it (after the
    # sanitizer's runtime, which must come first).
    for dri in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /usr/lib/*/dri/swrast_dri.so; do
        if [ -f "$dri" ]; then
            export QOV_GL_TEST_PRELOAD="$(${CXX:-g++} -print-file-name=libasan.so) $dri"
            break
        fi
    done
fi
cd "$BUILD"
ctest --output-on-failure --parallel "${QOV_JOBS:-$(nproc)}" "$@"
