#!/usr/bin/env bash
# Checks formatting (clang-format, .clang-format), that parameterised tests name their cases,
# and runs clang-tidy (.clang-tidy) over the tracked C++ sources, or over the given files;
# fails on any difference or warning.
#
#   scripts/lint.sh [files...]
#
# Each source is read as its own build compiles it, from that build's compile_commands.json
# (configured with its preset when missing or out of date), once, and a translation unit that
# build does not compile fails the lint: the fuzz targets as build-fuzz/ builds them (preset
# fuzz), the benchmark's helpers as build-bench/ does (preset bench), the Windows-only sources
# (under a windows/ directory) as the MinGW-w64 cross-build does (preset windows: clang reads
# <windows.h> and the C++ library from the cross compiler, and these are skipped, saying so,
# when it is not installed), everything else as build/ (preset default).
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
archivos=()
if [ $# -gt 0 ]; then
    for a in "$@"; do
        case "$a" in
            *.cpp | *.hpp | *.h | *.cc)
                [ -f "$a" ] && archivos+=("$(realpath --relative-to="$raiz" "$a")") ;;
        esac
    done
    [ ${#archivos[@]} -gt 0 ] || { echo "lint: no C++ files among the arguments"; exit 0; }
fi
cd "$raiz"
[ ${#archivos[@]} -gt 0 ] || mapfile -t archivos < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')

estado=0
echo "== clang-format (${#archivos[@]} files)"
clang-format --dry-run --Werror "${archivos[@]}" || estado=1

# A parameterised test names each case by its `nombre` (tests/unit/casos.hpp), so that ctest
# lists and picks it by name rather than by the bytes of its parameter.
pruebas=()
for a in "${archivos[@]}"; do [[ "$a" == tests/*.cpp ]] && pruebas+=("$a"); done
if [ ${#pruebas[@]} -gt 0 ]; then
    echo "== parameterised tests named by their case (${#pruebas[@]} files)"
    python3 scripts/casos_con_nombre.py "${pruebas[@]}" || estado=1
fi

# Every .cpp is a translation unit. Over the whole tree a header is checked as part of each
# one that includes it; a header named on the command line is checked on its own, and then
# only the named headers report.
es_unidad() { [[ "$1" == *.cpp || "$1" == *.cc ]]; }
default=()
windows=()
fuzz=()
bench=()
for a in "${archivos[@]}"; do
    if [ $# -eq 0 ] && ! es_unidad "$a"; then continue; fi
    case "$a" in
        fuzz/*) fuzz+=("$a") ;;
        windows/* | */windows/*) windows+=("$a") ;;
        bench/*) bench+=("$a") ;;
        *) default+=("$a") ;;
    esac
done
if [ $# -eq 0 ]; then
    cabeceras="^$raiz/(src|tools|tests|fuzz|bench)/"
else
    nombradas="$(printf '%s\n' "${archivos[@]}" | { grep -vE '\.(cpp|cc)$' || true; } |
        sed 's/[.[\*^$()+?{|]/\\&/g' | paste -sd'|')"
    cabeceras='^$'
    [ -z "$nombradas" ] || cabeceras="^$raiz/($nombradas)\$"
fi

# The build's description: the presets and every directory's CMakeLists.txt, new ones too.
mapfile -t descripcion < <(git ls-files -co --exclude-standard CMakePresets.json CMakeLists.txt \
    '*/CMakeLists.txt')

# Configures preset $2 into build dir $1 when its compile database is missing, or older than
# the build's description or than a translation unit among $3... that it does not list (a new
# source, which a reconfiguration may add).
preparar() {
    local dir="$1" preset="$2" db="$1/compile_commands.json" f viejo=0
    shift 2
    if [ ! -f "$db" ]; then
        viejo=1
    else
        for f in "${descripcion[@]}"; do
            if [ "$f" -nt "$db" ]; then viejo=1; fi
        done
        for f in "$@"; do
            if es_unidad "$f" && [ "$f" -nt "$db" ] &&
                ! grep -qF "\"file\": \"$raiz/$f\"" "$db"; then
                viejo=1
            fi
        done
    fi
    [ "$viejo" -eq 1 ] || return 0
    cmake --preset "$preset" >/dev/null
    touch "$db"  # CMake leaves an unchanged database as it was
}

# A translation unit is read only as a build compiles it: one that build $1's database does not
# hold is reported rather than read with flags clang-tidy would guess.
en_la_base() {
    local dir="$1" f faltan=0
    shift
    for f in "$@"; do
        if es_unidad "$f" && ! grep -qF "\"file\": \"$raiz/$f\"" "$dir/compile_commands.json"; then
            echo "lint: $f: not in $dir/compile_commands.json: no build there compiles it"
            faltan=1
        fi
    done
    return "$faltan"
}

salida="$(mktemp -d)"
trap 'rm -rf "$salida"' EXIT
# clang-tidy with the options before "--" over the files after it, one process per file on
# every core, each one's report in $salida; fails when any reported.
tidy() {
    local opciones=()
    while [ "$1" != "--" ]; do
        opciones+=("$1")
        shift
    done
    shift
    printf '%s\0' "$@" | xargs -0 -P "$(nproc)" -I{} sh -c \
        'f="$1"; d="$2"; shift 2; clang-tidy --quiet "$@" "$f" >"$d/$(echo "$f" | tr / _).txt" 2>&1' \
        tidy {} "$salida" "${opciones[@]}" --header-filter="$cabeceras"
}

if [ ${#default[@]} -gt 0 ]; then
    echo "== clang-tidy (${#default[@]} files)"
    preparar build default "${default[@]}"
    en_la_base build "${default[@]}" || estado=1
    tidy -p build -- "${default[@]}" || estado=1
fi
if [ ${#fuzz[@]} -gt 0 ]; then
    echo "== clang-tidy, fuzz targets (${#fuzz[@]} files)"
    preparar build-fuzz fuzz "${fuzz[@]}"
    en_la_base build-fuzz "${fuzz[@]}" || estado=1
    tidy -p build-fuzz -- "${fuzz[@]}" || estado=1
fi
if [ ${#bench[@]} -gt 0 ]; then
    # The benchmark's helpers are built only in build-bench/, which needs ncurses' headers.
    if preparar build-bench bench "${bench[@]}" 2>/dev/null; then
        echo "== clang-tidy, the benchmark's helpers (${#bench[@]} files)"
        en_la_base build-bench "${bench[@]}" || estado=1
        tidy -p build-bench -- "${bench[@]}" || estado=1
    else
        echo "== clang-tidy: the benchmark's helpers NOT checked: the preset bench does not" \
            "configure (Debian package libncurses-dev)"
    fi
fi
if [ ${#windows[@]} -gt 0 ]; then
    mingw=x86_64-w64-mingw32-g++-posix
    if command -v "$mingw" >/dev/null; then
        echo "== clang-tidy, Windows-only sources (${#windows[@]} files)"
        preparar build-windows windows "${windows[@]}"
        en_la_base build-windows "${windows[@]}" || estado=1
        opciones=(--extra-arg-before=--target=x86_64-w64-mingw32)
        while read -r d; do
            opciones+=("--extra-arg=-isystem$d")
        done < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
            sed -n '/search starts here:/,/End of search list/p' | grep '/include/c++')
        tidy -p build-windows "${opciones[@]}" -- "${windows[@]}" || estado=1
    else
        echo "== clang-tidy: Windows-only sources NOT checked: no $mingw" \
            "(Debian package g++-mingw-w64-x86-64-posix)"
    fi
fi

if [ "$estado" -ne 0 ]; then
    cat "$salida"/*.txt 2>/dev/null |
        grep -vE '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' |
        grep -vE '^(Error while processing |Suppressed [0-9]+ warnings)' || true
    problemas=$(cat "$salida"/*.txt 2>/dev/null | { grep -E '(warning|error): ' || true; } |
        sort -u | wc -l)
    echo "== lint failed (clang-tidy: $problemas distinct problems)"
    exit 1
fi
echo "== lint passed"
