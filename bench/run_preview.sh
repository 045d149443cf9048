#!/usr/bin/env bash
# The preview window's benchmark in one command: the receivables report of ROWS rows
# (default 100,000: 3,573 pages) prepared and shown in the real window, on the display of
# this session, or on a virtual display of scripts/ci/services.sh when there is none.
# Prints the time until page 1 stands on screen after preparation, and how long a page
# asked for through the navigator takes to stand on screen.
#
#   bench/run_preview.sh [ROWS]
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
NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory build/bench_preview "$packet" 2> >(grep -v -i -e dconf -e d-bus -e '^$' >&2)
