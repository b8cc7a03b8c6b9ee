#!/usr/bin/env bash
# Installs the Debian packages the build and the program need, and with
# --tests also those the tests need, but only those that are missing, so a
# second run costs nothing.
set -euo pipefail

packages=(
    build-essential cmake
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
    pkg-config libarchive-dev
    curl xdg-utils
    zlib1g-dev
)
# The tests' own peers: real FTP servers on loopback (pyftpdlib with TLS,
# vsftpd), certificates made per run, an X server for real key presses and
# mouse drags, and a window manager on it (openbox) that frames windows as
# a desktop does, with xwininfo to read where a window stands.
test_packages=(
    python3 python3-pyftpdlib python3-openssl openssl vsftpd
    xvfb xdotool x11-xkb-utils openbox x11-utils
)

if [ "${1:-}" = "--tests" ]; then
    packages+=("${test_packages[@]}")
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--tests]" >&2
    exit 2
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        SUDO=sudo
    else
        SUDO=
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
    # The tests start vsftpd themselves, with a configuration of their own.
    # Where the package has just set up the system's FTP service as well,
    # it is stopped and switched off: running the tests must not leave an
    # FTP server listening on the machine.
    if printf '%s\n' "${missing[@]}" | grep -qx vsftpd; then
        if [ -d /run/systemd/system ]; then
            $SUDO systemctl disable --now vsftpd >/dev/null 2>&1 || true
        elif command -v update-rc.d >/dev/null; then
            $SUDO service vsftpd stop >/dev/null 2>&1 || true
            $SUDO update-rc.d vsftpd disable >/dev/null 2>&1 || true
        fi
    fi
fi
