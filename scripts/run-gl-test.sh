#!/bin/sh
# Runs one OpenGL test program on Mesa's software renderer. Starts its own
# Xvfb server through xvfb-run unless a display is already given.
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
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
