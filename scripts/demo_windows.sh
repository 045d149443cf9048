#!/usr/bin/env bash
# Runs the example of every report that the DLL has through tolmreports.dll under Wine, as the
# Windows host calls it: each example folder is copied, with the test host (as the host's
# program) and the DLL beside its files, and the entry point is called with the PDFs going to
# the output folder (default demo-output-win32/).
#
#   scripts/demo_windows.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-demo-output-win32}")
mkdir -p "$out"
if [ ! -f build-win32/tolmreports.dll ] || [ ! -f build-win32/tolmreports_test_host.exe ]; then
  scripts/setup_windows.sh
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DTOLMREPORTS_BENCH=OFF
  cmake --build build-win32 -j"$(nproc)" --target tolmreports tolmreports_test_host
fi
source scripts/wine_prefix.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/tolmreports-demo-XXXXXX")
output_windows=$(winepath -w "$out" 2>/dev/null)
# The library's list of reports, from the command-line host of the Linux build (its lines:
# entry point, module, folder and title, separated by tabs).
[ -x build/tolmreports ] || scripts/setup.sh
build/tolmreports list |
while IFS=$'\t' read -r entry module folder title; do
  if [ "$module" = NotBuiltYet ]; then
    echo "$entry: not built yet"
    continue
  fi
  rm -rf "$work/$folder" && mkdir -p "$work/$folder"
  cp -r "examples/$folder/." "$work/$folder/"
  cp build-win32/tolmreports.dll "$work/$folder/"
  cp build-win32/tolmreports_test_host.exe "$work/$folder/host.exe"
  echo "$entry: $(TOLMREPORTS_OUTPUT="$output_windows" wine "$work/$folder/host.exe" call "$entry" | head -1 | tr -d '\r')"
done
rm -rf "$work"
ls "$out"
