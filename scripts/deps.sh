# Sourced by run.sh, test.sh and .ci/run: makes sure the Debian packages a step needs are here.
# As root the missing ones are installed; otherwise the exact command is printed.
necesita_paquetes() {
    instalar_lo_que_falta "" "$@"
}

# Like necesita_paquetes, without the recommends: those of systemd-container (libnss-mymachines)
# would edit this computer's nsswitch.conf.
necesita_paquetes_sin_recomendados() {
    instalar_lo_que_falta --no-install-recommends "$@"
}

# $1: apt-get's extra option (or nothing); the rest: the packages.
instalar_lo_que_falta() {
    local opcion=$1
    shift
    local faltan=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
    done
    [ ${#faltan[@]} -eq 0 ] && return 0
    # A package of another architecture (wine32:i386) is found only once dpkg takes that
    # architecture too.
    local arquitecturas=() a
    for p in "${faltan[@]}"; do
        a=${p##*:}
        [ "$a" != "$p" ] && [ "$a" != "$(dpkg --print-architecture)" ] &&
            ! dpkg --print-foreign-architectures | grep -qx "$a" && arquitecturas+=("$a")
    done
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${faltan[*]}" >&2
        for a in "${arquitecturas[@]}"; do dpkg --add-architecture "$a"; done
        DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${opcion:+"$opcion"} \
                "${faltan[@]}" >/dev/null
    else
        echo "Missing packages. Install them with:" >&2
        for a in "${arquitecturas[@]}"; do echo "  sudo dpkg --add-architecture $a" >&2; done
        [ ${#arquitecturas[@]} -eq 0 ] || echo "  sudo apt-get update" >&2
        echo "  sudo apt-get install -y ${opcion:+$opcion }${faltan[*]}" >&2
        return 1
    fi
}

BUILD_PACKAGES=(cmake g++ make)
# durmar-logind is built where pkg-config finds libsystemd; its tests run a private bus and a
# mock logind (systemd brings systemd-stdio-bridge).
LOGIND_PACKAGES=(libsystemd-dev pkg-config)
# The Windows packages' tests: the cross-builds (64 bits; 32 bits with the win32 thread model,
# which imports nothing XP lacks), the MSI made by wixl and read by msitools, Wine's msiexec,
# Wine's 32-bit loader for the prefixes set to XP (from i386, added to dpkg's architectures
# where it is missing), and pefile for the .exe headers.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32 wixl msitools wine wine64
    wine32:i386 python3-pefile)
# locales: the sources localedef makes the character-set tests' locales from; groff-base: the
# preconv and nroff that render the manual pages as man does.
TEST_PACKAGES=(cmake g++ make libgtest-dev tmux python3 "${LOGIND_PACKAGES[@]}" dbus
    python3-dbusmock systemd locales groff-base "${WINDOWS_PACKAGES[@]}")
# The booted Debian machine of the durmar-logind tests (run as root only).
MACHINE_PACKAGES=(systemd-container mmdebstrap openssh-client util-linux)
# The real Samba server of durmar-logind's Windows way, in a network namespace (root only).
SAMBA_PACKAGES=(samba samba-common-bin tcpdump iproute2)
# CI's checks of what is shipped: lintian on the Debian packages, hardening-check (devscripts)
# on their binaries and dpkg-buildflags (dpkg-dev) for their build.
PACKAGING_PACKAGES=(lintian devscripts dpkg-dev)
# Everything .ci/run needs, installed before its first gate: the clang and MinGW-w64 builds,
# the lint, the benchmark's ncurses, the manual page's linters, the packages and Wine.
CI_PACKAGES=("${TEST_PACKAGES[@]}" clang libclang-rt-14-dev libncurses-dev clang-format
    clang-tidy groff mandoc zip unzip "${PACKAGING_PACKAGES[@]}")
