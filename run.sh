#!/usr/bin/env bash
# Builds Durmar and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake --preset default -DDURMAR_TESTS=OFF >/dev/null
cmake --build --preset default -j"$(nproc)" --target durmar durmar-cmd >/dev/null
exec build/durmar
