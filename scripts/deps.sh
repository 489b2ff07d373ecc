# Sourced by run.sh, test.sh and .ci/run: makes sure the Debian packages a step needs are here.
# As root the missing ones are installed; otherwise the exact command is printed.
need_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

# Like need_packages, without the recommends: those of systemd-container (libnss-mymachines)
# would edit this computer's nsswitch.conf.
need_packages_no_recommends() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
                "${missing[@]}" >/dev/null
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        return 1
    fi
}

BUILD_PACKAGES=(cmake g++ make)
# durmar-logind is built where pkg-config finds libsystemd; its tests run a private bus and a
# mock logind (systemd brings systemd-stdio-bridge).
LOGIND_PACKAGES=(libsystemd-dev pkg-config)
TEST_PACKAGES=(cmake g++ make libgtest-dev tmux python3 "${LOGIND_PACKAGES[@]}" dbus
    python3-dbusmock systemd)
# The booted Debian machine of the durmar-logind tests (run as root only).
MACHINE_PACKAGES=(systemd-container mmdebstrap openssh-client util-linux)
