#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 60),
# starting from the seed corpus in fuzz/corpus/<target> without changing it.
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${1:-60}
cmake --preset fuzz >/dev/null
for fuente in fuzz/*_fuzz.cpp; do
    nombre=$(basename "$fuente" .cpp)
    cmake --build build-fuzz -j"$(nproc)" --target "$nombre" >/dev/null
done
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
for fuente in fuzz/*_fuzz.cpp; do
    nombre=$(basename "$fuente" .cpp)
    semillas=fuzz/corpus/${nombre%_fuzz}
    mkdir -p "$trabajo/$nombre"
    echo "-- $nombre for ${segundos}s"
    estado=0
    build-fuzz/"$nombre" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=1024 \
        -print_final_stats=1 "$trabajo/$nombre" "$semillas" >"$trabajo/$nombre.log" 2>&1 ||
        estado=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$trabajo/$nombre.log" || true
    if [ "$estado" -ne 0 ]; then
        tail -n 60 "$trabajo/$nombre.log" >&2
        echo "$nombre found a failure" >&2
        exit 1
    fi
done
