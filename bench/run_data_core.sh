#!/usr/bin/env bash
# The data core's benchmarks in one command: generates the 100,000-row receivables packet with
# the peer generator (from the shared peers folder beside the repository, or PEERS=DIR), then
# times loading it against pugixml, the expression evaluator and the display formats.
#
#   bench/run_data_core.sh [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-100000}
peers=${PEERS:-../shared/peers}
packet=${TMPDIR:-/tmp}/tolmreports-bench-$rows.xml
[ -x build/bench_dataset_load ] || scripts/setup.sh
[ -f "$packet" ] || python3 "$peers/gen_packet.py" "$rows" "$packet"
echo "== loading $packet"
build/bench_dataset_load "$packet"
echo "== expressions"
build/bench_expression --benchmark_min_time=0.2
echo "== display formats"
build/bench_display_format --benchmark_min_time=0.2
