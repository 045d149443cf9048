#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its tests under Wine need: Debian's mingw-w64
# i686 cross compiler (posix threads), zlib built for it, GoogleTest's sources, Wine with its
# 32-bit part (and the 32-bit CUPS library, through which Wine lists and feeds the printers),
# the fonts the layouts name (Wine's Tahoma, Liberation Sans for Arial), Ghostscript (which
# reads the PostScript jobs that the printing tests capture), and the pt_BR.UTF-8 locale,
# which Wine takes its regional settings from. Safe to run again.
set -euo pipefail

PACKAGES=(
  cmake g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686 libz-mingw-w64-dev
  googletest rapidjson-dev python3
  wine wine32:i386 libcups2:i386 fonts-wine fonts-liberation locales poppler-utils ghostscript
)

# shellcheck source=scripts/install_packages.sh
source "$(dirname "$0")/install_packages.sh"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update
fi
install_packages "${PACKAGES[@]}"

# Wine reads the locale at start, and only one that the C library has.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(pt_BR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi
