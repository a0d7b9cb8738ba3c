#!/usr/bin/env bash
# Installs the Debian packages Cirrulon needs.
#
#   scripts/install-deps.sh              what building, running and the demo need
#   scripts/install-deps.sh --for-tests  that, and what the tests, benchmarks, fuzzing and CI add
#
# Packages already installed are left alone: with nothing missing it changes nothing and does
# not reach the network.
set -euo pipefail

usage() {
    echo "usage: $0 [--for-tests]"
    echo "Installs the Debian packages for building and running Cirrulon and its demo;"
    echo "--for-tests adds those of the tests, benchmarks, fuzzing and CI."
}

for_tests=0
case "${1:-}" in
"") ;;
--for-tests) for_tests=1 ;;
-h | --help)
    usage
    exit 0
    ;;
*)
    usage >&2
    exit 2
    ;;
esac
if [ $# -gt 1 ]; then
    usage >&2
    exit 2
fi

# Building (the configure step also finds the test frameworks and Python, as the build builds the
# tests beside the program) and running: the fonts the windows' pixel layouts assume, and what
# scripts/run-demo.sh uses without a desktop (a virtual display and a screenshot).
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6svg6 qt6-base-dev-tools
    libboost-context-dev libplist-dev qtkeychain-qt6-dev libxcb1-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev python3
    fonts-liberation2
    xvfb xauth imagemagick
)
# The tests, benchmarks, fuzzing and CI: property-list and desktop-entry checkers, a session bus
# and its tools, X utilities and a window manager, serial line tools, the APRS decoder that checks
# CWOP packets (it adds a system user to the group dialout), a keyring for the service passwords,
# the formatter and clang for the fuzz targets.
test_packages=(
    libplist-utils desktop-file-utils
    dbus dbus-daemon libglib2.0-bin
    x11-utils openbox xdotool
    socat direwolf
    gnome-keyring libsecret-tools
    clang-format clang libclang-rt-dev
)
if [ "$for_tests" = 1 ]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
if [ "${#missing[@]}" -eq 0 ]; then
    echo "install-deps: all ${#packages[@]} packages are installed"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
