#!/usr/bin/env bash
# Checks formatting (clang-format, .clang-format) and runs clang-tidy (.clang-tidy) over the
# tracked C++ sources, or over the given files; fails on any difference or warning.
#
#   scripts/lint.sh [files...]
#
# The POSIX sources are read with build/compile_commands.json (configured with the default
# preset if missing). The Windows backend needs <windows.h>: it is read as the MinGW-w64
# cross-build compiles it (build-windows/compile_commands.json, the windows preset), and skipped
# with a notice when no MinGW-w64 compiler is installed.
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
archivos=()
if [ $# -gt 0 ]; then
    for a in "$@"; do
        case "$a" in
            *.cpp | *.hpp | *.h | *.cc) [ -f "$a" ] && archivos+=("$(realpath --relative-to="$raiz" "$a")") ;;
        esac
    done
    [ ${#archivos[@]} -gt 0 ] || { echo "lint: no C++ files among the arguments"; exit 0; }
fi
cd "$raiz"
if [ ${#archivos[@]} -eq 0 ]; then
    mapfile -t archivos < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
fi

estado=0
echo "== clang-format (${#archivos[@]} files)"
clang-format --dry-run --Werror "${archivos[@]}" || estado=1

# Every .cpp is a translation unit; a header is checked as part of each one that includes it
# when the whole tree is linted, and on its own when named.
posix=()
windows=()
for a in "${archivos[@]}"; do
    if [ $# -eq 0 ] && [[ "$a" != *.cpp && "$a" != *.cc ]]; then continue; fi
    case "$a" in
        src/consola/windows/* | tools/windows/* | tools/*/windows/*) windows+=("$a") ;;
        *) posix+=("$a") ;;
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

# Reads the compile database of build dir $1, configuring preset $2 when it is missing or
# does not list one of the translation units $3...
preparar() {
    local dir="$1" preset="$2"
    shift 2
    local f
    for f in "$@"; do
        [[ "$f" == *.cpp || "$f" == *.cc ]] || continue
        if [ ! -f "$dir/compile_commands.json" ] ||
            ! grep -qF "\"file\": \"$raiz/$f\"" "$dir/compile_commands.json"; then
            if [ "$preset" = default ]; then
                cmake --preset default -DDURMAR_TESTS=ON >/dev/null
            else
                cmake --preset "$preset" >/dev/null
            fi
            return
        fi
    done
}

salida="$(mktemp -d)"
trap 'rm -rf "$salida"' EXIT
# Runs clang-tidy over the files after "--", one process each, all cores; its output goes to
# $salida/<n>.txt and the exit status tells whether any warned.
tidy() {
    local args=()
    while [ "$1" != "--" ]; do
        args+=("$1")
        shift
    done
    shift
    printf '%s\0' "$@" | xargs -0 -P "$(nproc)" -I{} sh -c \
        'clang-tidy --quiet "$@" "{}" >"'"$salida"'/$(echo "{}" | tr / _).txt" 2>&1' \
        tidy "${args[@]}" --header-filter="$cabeceras"
}

if [ ${#posix[@]} -gt 0 ]; then
    echo "== clang-tidy (${#posix[@]} files)"
    preparar build default "${posix[@]}"
    tidy -p build -- "${posix[@]}" || estado=1
fi
if [ ${#windows[@]} -gt 0 ]; then
    mingw=x86_64-w64-mingw32-g++-posix
    if command -v "$mingw" >/dev/null; then
        echo "== clang-tidy, Windows backend (${#windows[@]} files)"
        preparar build-windows windows "${windows[@]}"
        # clang reads the sources for MinGW-w64 with the cross compiler's own C++ library.
        extra=(--extra-arg-before=--target=x86_64-w64-mingw32)
        while read -r d; do
            extra+=("--extra-arg=-isystem$d")
        done < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
            sed -n '/search starts here:/,/End of search list/p' | grep '/include/c++')
        tidy -p build-windows "${extra[@]}" -- "${windows[@]}" || estado=1
    else
        echo "== clang-tidy: Windows backend NOT checked, no $mingw (g++-mingw-w64-x86-64-posix)"
    fi
fi
if [ "$estado" -ne 0 ]; then
    cat "$salida"/*.txt 2>/dev/null | grep -vE '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' |
        grep -vE '^Error while processing ' || true
    echo "== lint failed: $(cat "$salida"/*.txt 2>/dev/null | grep -E '(warning|error): ' | sort -u | wc -l) distinct problems"
    exit 1
fi
echo "== lint passed"
