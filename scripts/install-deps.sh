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

# Building the programs and running them: the compiler and the libraries (the keyboard library's
# headers only so that Qt's configure files find what they look for), the font the windows' pixel
# layouts assume, and what scripts/run-demo.sh uses without a desktop (a virtual display and a
# screenshot).
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6svg6 qt6-base-dev-tools
    libboost-context-dev libplist-dev qtkeychain-qt6-dev libxcb1-dev libxkbcommon-dev
    libcurl4-openssl-dev
    fonts-liberation2
    xvfb xauth imagemagick
)
# The tests, benchmarks, fuzzing and CI: the test and benchmark frameworks and Python that drives
# the whole-program tests, property-list and desktop-entry checkers, a session bus and its tools,
# X utilities and two window managers, another default sans for the font tests, serial line tools,
# the APRS decoder that checks CWOP packets (it adds a system user to the group dialout), a keyring
# for the service passwords, the formatter and clang for the fuzz targets.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev python3
    libplist-utils desktop-file-utils
    dbus dbus-daemon libglib2.0-bin
    x11-utils openbox xfwm4 xdotool
    fonts-urw-base35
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
