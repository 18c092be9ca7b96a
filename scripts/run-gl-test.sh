#!/bin/sh
# Runs one OpenGL test program on Mesa's software renderer. Starts an Xvfb
# server of its own unless a display is already given (QOV_FORCE_XVFB=1
# starts one anyway) on a free display of its own, so any number of these can
# start at once.
#
# QOV_XVFB_SCREENS="1280x1024x24 2048x1536x24" gives the server one screen of
# each size, joined by Xinerama (without RandR, so that Qt makes one screen of
# each head: QT_SCREEN_SCALE_FACTORS="1;2" then scales them apart).
set -eu
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
export QT_XCB_GL_INTEGRATION=xcb_glx
# Sanitizer runs name libraries for the test program to load first
# (scripts/test.sh sets it); the X server is left as it is.
if [ -n "${QOV_GL_TEST_PRELOAD:-}" ]; then
    set -- env "LD_PRELOAD=$QOV_GL_TEST_PRELOAD${LD_PRELOAD:+ $LD_PRELOAD}" "$@"
fi
if [ -n "${DISPLAY:-}" ] && [ -z "${QOV_FORCE_XVFB:-}" ]; then
    exec "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/qov-xvfb.XXXXXX")
server=
stop() {
    if [ -n "$server" ]; then
        # A server told to end while it is still setting up can miss it:
        # it gets a few seconds, then is ended for good.
        kill "$server" 2>/dev/null || true
        tries=0
        while kill -0 "$server" 2>/dev/null && [ "$tries" -lt 30 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        kill -9 "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# The server takes a display number from 1000 up, clear of the low numbers
# that servers started by hand use (a developer's :1 or :3): a test
# server on such a number lets that program's windows and input onto the
# test's screen, where its window takes the keyboard focus from the one
# under test. A number already taken is passed over (the server ends
# without writing it); the start point is spread by the process id so that
# runners started at once seldom try the same one.
screens="-screen 0 1280x1024x24"
if [ -n "${QOV_XVFB_SCREENS:-}" ]; then
    screens=
    index=0
    for size in $QOV_XVFB_SCREENS; do
        case "$size" in
        *[!0-9x]* | "")
            echo "run-gl-test.sh: QOV_XVFB_SCREENS: not a screen size: $size" >&2
            exit 2
            ;;
        esac
        screens="$screens -screen $index $size"
        index=$((index + 1))
    done
    [ "$index" -gt 1 ] && screens="$screens +xinerama -extension RANDR"
fi
display=
first=$(( $$ % 4000 ))
tries=0
while [ -z "$display" ] && [ "$tries" -lt 50 ]; do
    number=$(( 1000 + (first + tries) % 4000 ))
    tries=$((tries + 1))
    rm -f "$work/display"
    mkfifo "$work/display"
    # shellcheck disable=SC2086 # the screen options are words of their own
    Xvfb ":$number" -displayfd 3 $screens -nolisten tcp -noreset \
        3>"$work/display" 2>"$work/xvfb.log" &
    server=$!
    # The server writes its display number once it accepts clients; it
    # closes the pipe unwritten when it cannot start.
    read -r display <"$work/display" || true
    if [ -z "$display" ]; then
        wait "$server" 2>/dev/null || true
        server=
    fi
done
if [ -z "$display" ]; then
    echo "run-gl-test.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
