#!/usr/bin/env bash
# The Windows preview window's benchmark in one command: the receivables report of ROWS rows
# (default 100,000: 3,573 pages) prepared and shown in the real window of the 32-bit build,
# under Wine, on the display of this session or on a virtual display of
# scripts/ci/services.sh when there is none. Prints the time until page 1 stands on screen
# after preparation, and how long a page asked for through the navigator takes to stand on
# screen (bench/windows/bench_preview_windows.cc).
#
#   bench/run_preview_windows.sh [ROWS [VISITS]]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-100000}
[ $# -gt 0 ] && shift  # the rest (VISITS) goes to the program
peers=${PEERS:-../shared/peers}
tmp=${TMPDIR:-/tmp}
scripts/setup_windows.sh
[ -f build-win32/CMakeCache.txt ] || cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DTOLMREPORTS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build-win32 -j"${JOBS:-6}" --target bench_preview_windows >&2
packet="$tmp/tolmreports-bench-$rows.xml"
[ -f "$packet" ] || python3 "$peers/gen_packet.py" "$rows" "$packet" >&2
if [ -z "${DISPLAY:-}" ]; then
  services=$(mktemp -d "$tmp/tolmreports-bench-services-XXXXXX")
  trap 'scripts/ci/services.sh stop "$services"; rm -rf "$services"' EXIT
  scripts/ci/services.sh start "$services" >&2
  # shellcheck disable=SC1091
  source "$services/env"
fi
# shellcheck disable=SC1091
source scripts/wine_prefix.sh
wine build-win32/bench_preview_windows.exe "Z:$packet" "$@"
