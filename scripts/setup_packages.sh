#!/usr/bin/env bash
# Installs what making and checking the packages needs beyond scripts/setup.sh and
# scripts/setup_windows.sh: dpkg-shlibdeps (dpkg-dev) and file, which CPack's Debian generator
# runs to find the package's dependencies; lintian; unzip for the Windows .zip; pdfinfo
# (poppler-utils), which the checks read the PDF's producer with. Safe to run again.
set -euo pipefail

PACKAGES=(dpkg-dev file lintian unzip poppler-utils pkg-config)

# shellcheck source=scripts/install_packages.sh
source "$(dirname "$0")/install_packages.sh"
install_packages "${PACKAGES[@]}"
