#!/usr/bin/env bash
# Configures and builds into build/ (programs land in build/bin/, tests in build/tests/).
#
#   scripts/build.sh                  the programs, the tests and the benchmarks
#   scripts/build.sh --without-tests  the programs only (no test or benchmark frameworks needed)
set -euo pipefail
cd "$(dirname "$0")/.."
testing=ON
case "${1:-}" in
"") ;;
--without-tests) testing=OFF ;;
*)
    echo "usage: $0 [--without-tests]" >&2
    exit 2
    ;;
esac
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
    -DBUILD_TESTING="$testing"
cmake --build build --parallel "$(nproc)"
