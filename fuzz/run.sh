#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them side by side, each for a bounded time
# (seconds, default 60), starting from the seed corpus in fuzz/corpus/<target> without changing
# it. A run is bounded by time, not by work, so running them together costs no coverage that
# the time limit did not already cost, and the gate takes one period instead of one a target.
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${1:-60}
cmake --preset fuzz >/dev/null
# The targets this build makes (one may need a library this machine lacks: CMake says so).
mapfile -t objetivos < build-fuzz/fuzz/objetivos.txt
cmake --build --preset fuzz -j"$(nproc)" --target "${objetivos[@]}" >/dev/null
trabajo=$(mktemp -d)
declare -A proceso
# Whatever ends this script, no target is left running and the work folder goes.
terminar() {
    local p
    for p in "${proceso[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$trabajo"
}
trap terminar EXIT
for nombre in "${objetivos[@]}"; do
    semillas=fuzz/corpus/${nombre%_fuzz}
    mkdir -p "$trabajo/$nombre"
    echo "-- $nombre for ${segundos}s"
    build-fuzz/"$nombre" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=1024 \
        -print_final_stats=1 "$trabajo/$nombre" "$semillas" >"$trabajo/$nombre.log" 2>&1 &
    proceso[$nombre]=$!
done
fallidos=()
for nombre in "${objetivos[@]}"; do
    estado=0
    wait "${proceso[$nombre]}" || estado=$?
    unset "proceso[$nombre]"
    echo "-- $nombre:"
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$trabajo/$nombre.log" || true
    if [ "$estado" -ne 0 ]; then
        tail -n 60 "$trabajo/$nombre.log" >&2
        echo "$nombre found a failure (status $estado)" >&2
        fallidos+=("$nombre")
    fi
done
[ ${#fallidos[@]} -eq 0 ] || { echo "fuzzing failed: ${fallidos[*]}" >&2; exit 1; }
