#!/bin/sh
# Installs every Debian package the build, the tests and the fixture tools need.
# Runs `apt-get update` once and installs nothing when everything is present.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config
qtbase5-dev libqt5opengl5-dev libqt5sql5-sqlite libqt5charts5-dev
libqt5serialport5-dev qtmultimedia5-dev libqt5svg5-dev
libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
gstreamer1.0-alsa gstreamer1.0-pulseaudio
libsqlite3-dev sqlite3 libexpat1-dev libquazip1-qt5-dev
libspatialindex-dev libpolyclipping-dev rapidjson-dev libprotozero-dev
libboost-dev libcurl4-openssl-dev zlib1g-dev libdeflate-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth libgl1-mesa-dri libgl1-mesa-dev mesa-utils xdotool
gdal-bin python3 python3-ephem locales-all
gpsd-clients
libgeographiclib-dev
hershey-fonts-data
libfreetype-dev libfontconfig-dev fonts-dejavu-core
gpsbabel libxml2-utils
clang libclang-rt-14-dev
sox lame
zip tzdata
"
# The converter of the shipped tide database (tools/tidedb_world) fetches its
# data package with npm; only where it is run: QOV_TIDEDB_TOOLS=1 (an npm
# that is already there, from any package, is used as it is).
if [ "${QOV_TIDEDB_TOOLS:-}" = 1 ] && ! command -v npm >/dev/null 2>&1; then
    PACKAGES="$PACKAGES npm"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing$missing"
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
