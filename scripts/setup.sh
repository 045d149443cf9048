#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need, then
# configures and builds into build/. Safe to run again: packages already present are kept,
# and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libicu-dev rapidjson-dev
  libfontconfig-dev libfreetype-dev libharfbuzz-dev libcairo2-dev libpango1.0-dev
  libpng-dev libjpeg-dev libgif-dev libtiff-dev zlib1g-dev libcups2-dev
  libgtk-3-dev adwaita-icon-theme
  fonts-liberation2 fonts-wine
  poppler-utils python3 python3-reportlab time
  # The PIX voucher's scan test makes QR codes with qrencode and reads them with zbarimg.
  qrencode zbar-tools
)

# shellcheck source=scripts/install_packages.sh
source scripts/install_packages.sh
install_packages "${PACKAGES[@]}"

BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B build -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
cmake --build build -j"$(nproc)"
