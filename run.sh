#!/usr/bin/env bash
# Builds the program and the stand-in alone (preset programa, no tests, in build-programa/) and
# runs the program in this terminal. build/ is the tests' build (test.sh) and is left alone.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake --preset programa >/dev/null
cmake --build --preset programa -j"$(nproc)" --target durmar durmar-cmd >/dev/null
exec build-programa/durmar
