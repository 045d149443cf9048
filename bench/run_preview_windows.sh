#!/usr/bin/env bash
# The Windows preview window's benchmark in one command: the receivables report of ROWS rows
# (default 100,000: 3,573 pages) prepared and shown in the real window of the 32-bit build,
# under Wine, on the display of this session or on a virtual display of
# scripts/ci/services.sh when there is none. Prints the time until page 1 stands on screen
# after preparation, and how long a page asked for through the navigator takes to stand on
# screen (bench/windows/bench_preview_windows.cc). Then PrintContasReceber previews the same
# rows through the DLL as a host calls it (the 32-bit test host's timed-preview, on an
# exchange folder of bench/gen_contas_folder.py), with the time until its window stands on
# screen and the process's peak memory.
#
#   bench/run_preview_windows.sh [ROWS [VISITS]]   ... 1000000 for a million rows
#
# Figures on the development machine (15 cores, other builds running), bench layout:
#   1,000,000 rows (35,715 pages): pages held in memory: preparation 40.8 s, the process
#     1,561 MB (GNU time around Wine); in the page store: preparation 6.0 to 6.4 s (Linux
#     3.7 s), 178 MB around Wine, page 1 69 ms after preparation, any page 7.1 ms median,
#     8.8 ms max.
#   100,000 rows: the process 219 MB before, 83 MB in the store.
#   PrintContasReceber through the DLL, 1,000,000 rows (38,464 pages): window after 58.5 s,
#     1,429 MB around Wine before; after 7.3 to 8.4 s (1.6 times the Linux run's 4.6 to 5.1 s
#     in the same minutes), peak working set 169 to 206 MB (173 to 211 MB around Wine) in the
#     store. Wine's peak private bytes leave out most of the heap: the working set counts.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-100000}
[ $# -gt 0 ] && shift  # the rest (VISITS) goes to the program
peers=${PEERS:-../shared/peers}
tmp=${TMPDIR:-/tmp}
scripts/setup_windows.sh
[ -f build-win32/CMakeCache.txt ] || cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DTOLMREPORTS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build-win32 -j"${JOBS:-6}" --target bench_preview_windows tolmreports tolmreports_test_host >&2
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

# Through the DLL, as a host calls it.
folder="$tmp/tolmreports-bench-contas-$rows"
[ -f "$folder/report.json" ] || python3 bench/gen_contas_folder.py receber "$folder" --consulta "$packet" >&2
host=$(mktemp -d "$tmp/tolmreports-bench-preview-host-XXXXXX")
# One trap for all that this script leaves to remove (wine_prefix.sh's replaced the first).
trap 'tolmreports_wine_cleanup; rm -rf "$host"; if [ -n "${services:-}" ]; then scripts/ci/services.sh stop "$services"; rm -rf "$services"; fi' EXIT
cp build-win32/tolmreports.dll build-win32/tolmreports_test_host.exe "$host/"
cp -r "$folder" "$host/work"
echo "PrintContasReceber through the DLL, $rows rows:"
TOLMREPORTS_FOLDER="$(winepath -w "$host/work" 2>/dev/null)" wine "$host/tolmreports_test_host.exe" timed-preview PrintContasReceber | tr -d '\r'
