#!/usr/bin/env bash
# Builds Durmar and runs every test: unit tests on the scripted console and the end-to-end
# suite in real terminals (tmux).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
necesita_paquetes "${TEST_PACKAGES[@]}"
# The booted machine's and the Samba server's cases need root; without it they say so and are
# skipped.
[ "$(id -u)" -ne 0 ] || necesita_paquetes_sin_recomendados "${MACHINE_PACKAGES[@]}"
[ "$(id -u)" -ne 0 ] || necesita_paquetes_sin_recomendados "${SAMBA_PACKAGES[@]}"
# Every build here, the Windows one that the installer tests make included, on every core.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset default >/dev/null
cmake --build --preset default
# The end-to-end cases spend their time waiting on the program, so at least 12 run at once.
ctest --preset default -j"$(($(nproc) > 12 ? $(nproc) : 12))"
