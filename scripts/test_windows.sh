#!/usr/bin/env bash
# Builds tolmreports.dll and its tests for 32-bit Windows into build-win32/ and runs them under
# Wine, in a prefix made for this run (scripts/wine_prefix.sh):
#
#   scripts/test_windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup_windows.sh

JOBS=${JOBS:-$(nproc)}
# The README's commands for the DLL (the build type is the tree's default, RelWithDebInfo).
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
cmake --build build-win32 -j"$JOBS"

source scripts/wine_prefix.sh
# Under a full load Wine now and then ends a test program with a fault after its last test
# has passed (seen on 2 of about 2,000 runs, never on the same test twice): a test counts as
# failed when it fails twice.
ctest --test-dir build-win32 --output-on-failure -j"$JOBS" --timeout 120 --repeat until-pass:2 "$@"
