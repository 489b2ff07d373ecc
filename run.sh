#!/usr/bin/env bash
# Builds the program and the stand-in alone (preset programa, no tests, in build-programa/) and
# runs the program in this terminal. build/ is the tests' build (test.sh) and is left alone.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
necesita_paquetes "${BUILD_PACKAGES[@]}"
# A first build takes minutes: its progress is shown, and only the configuration's chatter
# is kept quiet.
echo "Building durmar and durmar-cmd in build-programa/ ..."
cmake --preset programa >/dev/null
cmake --build --preset programa -j"$(nproc)" --target durmar durmar-cmd
exec build-programa/durmar
