#!/usr/bin/env bash
# Installs what making and checking the packages needs beyond scripts/setup.sh and
# scripts/setup_windows.sh: dpkg-shlibdeps (dpkg-dev) and file, which CPack's Debian generator
# runs to find the package's dependencies; lintian; unzip for the Windows .zip; pdfinfo
# (poppler-utils), which the checks read the PDF's producer with. Safe to run again.
set -euo pipefail

PACKAGES=(dpkg-dev file lintian unzip poppler-utils pkg-config)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
