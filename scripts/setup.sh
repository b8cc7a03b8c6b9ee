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
    libsodium23 libcap2 libcrypt1 libpam0g libssl3
)
# pure-ftpd, a third FTP server for the tests. Its package conflicts with
# vsftpd's (each is the system's FTP service), so it is never installed: the
# package is fetched and unpacked into this folder, and the tests start its
# server from there with a configuration of their own
# (tests/common/pureftpdserver.h names the same folder). The libraries it
# needs are ordinary packages, listed above.
pureftpd_folder=/opt/zev-test-peers/pure-ftpd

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

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
updated=no

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    updated=yes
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

if [ "${1:-}" = "--tests" ] && [ ! -x "$pureftpd_folder/usr/sbin/pure-ftpd" ]; then
    echo "Unpacking pure-ftpd into $pureftpd_folder"
    if [ "$updated" = no ] && ! apt-cache show pure-ftpd >/dev/null 2>&1; then
        $SUDO apt-get update -qq
    fi
    download=$(mktemp -d)
    trap 'rm -rf "$download"' EXIT
    # apt run as root downloads as an unprivileged account of its own,
    # which cannot write into this private folder: it downloads as whoever
    # runs this instead.
    (cd "$download" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" pure-ftpd)
    dpkg-deb -x "$download"/pure-ftpd_*.deb "$download/tree"
    # Put in place whole: a run broken off half-way leaves no folder that
    # looks complete.
    $SUDO mkdir -p "$(dirname "$pureftpd_folder")"
    $SUDO rm -rf "$pureftpd_folder.new" "$pureftpd_folder"
    $SUDO cp -a "$download/tree" "$pureftpd_folder.new"
    $SUDO chown -R root:root "$pureftpd_folder.new"
    $SUDO mv -T "$pureftpd_folder.new" "$pureftpd_folder"
fi
