#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# but only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
    build-essential cmake
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
    pkg-config libarchive-dev
    curl xdg-utils
    python3 python3-pyftpdlib python3-openssl openssl vsftpd
    zlib1g-dev
    xvfb xdotool x11-xkb-utils
)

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
fi
