#!/usr/bin/env bash
# The preview window's benchmark in one command: the receivables report of ROWS rows
# (default 100,000: 3,573 pages) prepared and shown in the real window, on the display of
# this session, or on a virtual display of scripts/ci/services.sh when there is none.
# The report is prepared into the page store, as a run's preview keeps it. Prints the peak
# memory, the store's size, the time until page 1 stands on screen (after preparation, and
# after the run began), and how long a page asked for through the navigator takes to stand
# on screen. Then PrintContasReceber previews the same rows through the command-line host as a
# host program runs it (an exchange folder of bench/gen_contas_folder.py), with the time until
# its window stands on screen (xdotool) and the process's peak memory.
#
#   bench/run_preview.sh [ROWS]          bench/run_preview.sh 1000000 for a million rows
#
# Figures on the development machine (15 cores, other builds running), bench layout:
#   1,000,000 rows (35,715 pages): pages held in memory: peak 1,412 MB, preparation 3.84 s,
#     page 1 51 ms after it; in the page store (186 MB scratch file, 5.3 KB a page): peak
#     144 MB, preparation 3.68 s, page 1 49 ms after it, any page 16.7 ms median, 18.3 ms max;
#     the find's count of '1/1' over the report 509 ms before, 1,104 ms from the store.
#   100,000 rows (3,573 pages): peak 151 MB before, 50 MB in the store.
#   PrintContasReceber through the run, 1,000,000 rows: window after 5.07 s, peak 1,336 MB
#     before; after 4.6 to 5.1 s, peak 147 MB in the store.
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

# Through the run, as a host calls it: the window is closed with Escape once it is on screen.
if ! command -v xdotool >/dev/null; then
  echo "xdotool is not installed (apt-get install xdotool): the run through the host is left out"
  exit 0
fi
folder="$tmp/tolmreports-bench-contas-$rows"
[ -f "$folder/report.json" ] || python3 bench/gen_contas_folder.py receber "$folder" --consulta "$packet" >&2
work=$(mktemp -d "$tmp/tolmreports-bench-preview-run-XXXXXX")
cp -r "$folder/." "$work/"
start=$(date +%s.%N)
NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory /usr/bin/time -f '%M' -o "$work/peak" \
  build/tolmreports run PrintContasReceber --folder "$work" >/dev/null 2>&1 &
run=$!
window=$(xdotool search --sync --onlyvisible --name '^Contas a Receber' | head -1)
shown=$(date +%s.%N)
sleep 0.2  # page 1 drawn
xdotool windowactivate --sync "$window" key Escape >/dev/null 2>&1 || xdotool windowclose "$window"
wait "$run" || true
echo "PrintContasReceber through the run, $rows rows:"
awk -v a="$start" -v b="$shown" 'BEGIN { printf "window on screen %.2f s after the call\n", b - a }'
awk '{ printf "peak RSS %.0f MB\n", $1 / 1024 }' "$work/peak"
rm -rf "$work"
