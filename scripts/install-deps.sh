#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6svg6 qt6-base-dev-tools
  libboost-context-dev libplist-dev libplist-utils qtkeychain-qt6-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 dbus dbus-daemon libglib2.0-bin
  xvfb xauth x11-utils imagemagick socat direwolf
  clang-format clang libclang-rt-dev fonts-liberation2 desktop-file-utils openbox xdotool
)
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
