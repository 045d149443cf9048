#!/usr/bin/env bash
# The preview window's benchmark in one command: the receivables report of ROWS rows
# (default 100,000: 3,573 pages) prepared and shown in the real window, on the display of
# this session, or on a virtual display of scripts/ci/services.sh when there is none.
# The report is prepared into the page store, as a run's preview keeps it. Prints the peak
# memory, the store's size, the time until page 1 stands on screen (after preparation, and
# after the run began), and how long a page asked for through the navigator takes to stand
# on screen.
#
#   bench/run_preview.sh [ROWS]          bench/run_preview.sh 1000000 for a million rows
#
# Figures on the development machine (15 cores, other builds running), bench layout:
#   1,000,000 rows (35,715 pages): pages held in memory: peak 1,412 MB, preparation 3.84 s,
#     page 1 51 ms after it; in the page store (186 MB scratch file, 5.3 KB a page): peak
#     144 MB, preparation 3.68 s, page 1 49 ms after it, any page 16.7 ms median, 18.3 ms max;
#     the find's count of '1/1' over the report 509 ms before, 1,104 ms from the store.
#   100,000 rows (3,573 pages): peak 151 MB before, 50 MB in the store.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-100000}
peers=${PEERS:-../shared/peers}
tmp=${TMPDIR:-/tmp}
[ -x build/bench_preview ] || scripts/setup.sh
packet="$tmp/tolmreports-bench-$rows.xml"
[ -f "$packet" ] || python3 "$peers/gen_packet.py" "$rows" "$packet" >&2
if [ -z "${DISPLAY:-}" ]; then
  services=$(mktemp -d "$tmp/tolmreports-bench-services-XXXXXX")
  trap 'scripts/ci/services.sh stop "$services"; rm -rf "$services"' EXIT
  scripts/ci/services.sh start "$services" >&2
  # shellcheck disable=SC1091
  source "$services/env"
fi
NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory /usr/bin/time -f 'peak RSS of the process (GNU time) %M KB' \
  build/bench_preview "$packet" 2> >(grep -v -i -e dconf -e d-bus -e '^$' >&2)
