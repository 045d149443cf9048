#!/usr/bin/env bash
# Builds tolmreports.dll and its tests for 32-bit Windows into build-win32/ and runs them under
# Wine, in a prefix made for this run and removed after it:
#
#   scripts/test_windows.sh [ctest arguments...]
#
# The prefix is a 32-bit Windows with Brazilian Portuguese regional settings, Wine's Tahoma,
# and Arial served by Liberation Sans (as the font mapper of the hosts' machines serves
# Arial). One wine server stays up for the whole run (wineserver -p), so that each test
# process starts in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup_windows.sh

JOBS=${JOBS:-$(nproc)}
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DTOLMREPORTS_BENCH=OFF \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
cmake --build build-win32 -j"$JOBS"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tolmreports-wine-XXXXXX")
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

wineboot -i >/dev/null 2>&1
wineserver -p
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf; do
  [ -e "$f" ] && ln -sf "$f" "$fonts/"
done
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1

ctest --test-dir build-win32 --output-on-failure -j"$JOBS" "$@"
