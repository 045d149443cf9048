#!/usr/bin/env bash
# The engine's benchmark in one command: a receivables-shaped report from the XML data packet
# to the PDF, prepared in two passes, side by side with the ReportLab peer on the same packet
# in the same run (the peers folder beside the repository, or PEERS=DIR). Prints both times,
# both peak memories and the ratio; with --scale it also runs ten times the rows and prints
# how the time grows. Each side runs RUNS times (default 3) and its fastest run counts.
#
#   bench/run_engine.sh [ROWS] [--scale]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=100000
scale=0
for a in "$@"; do
  case "$a" in
    --scale) scale=1 ;;
    *) rows=$a ;;
  esac
done
peers=${PEERS:-../shared/peers}
# The peer runs on the system Python, where Debian installs ReportLab.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
tmp=${TMPDIR:-/tmp}
[ -x build/bench_preparation ] || scripts/setup.sh

packet() {  # rows -> path of the generated packet
  local p="$tmp/tolmreports-bench-$1.xml"
  [ -f "$p" ] || python3 "$peers/gen_packet.py" "$1" "$p" >&2
  echo "$p"
}

# Runs a command RUNS times (default 3), printing "<seconds> <peak MB>" of the fastest run of
# the whole process: the best of several is what a shared machine's noise disturbs least.
measure() {
  local log best=""
  log=$(mktemp)
  for _ in $(seq "${RUNS:-3}"); do
    /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null
    best=$(printf '%s\n%s\n' "$best" "$(awk '{ printf "%s %.0f", $1, $2 / 1024 }' "$log")" | sort -n | grep . | head -1)
  done
  rm -f "$log"
  echo "$best"
}

p=$(packet "$rows")
read -r ours ours_mb < <(measure build/bench_preparation "$p" "$tmp/tolmreports-bench.pdf")
read -r peer peer_mb < <(measure "$py" "$peers/peer_reportlab_canvas.py" "$p" "$tmp/tolmreports-peer.pdf")
pages=$(build/bench_preparation "$p" "$tmp/tolmreports-bench.pdf" | awk '/pages/ { print $4; exit }')
echo "rows $rows, $pages pages"
echo "tolmreports  ${ours} s  peak ${ours_mb} MB"
echo "ReportLab    ${peer} s  peak ${peer_mb} MB"
awk -v a="$peer" -v b="$ours" 'BEGIN { printf "ratio        %.1f times faster (target: at least 7)\n", a / b }'

if [ $scale = 1 ]; then
  big=$((rows * 10))
  pb=$(packet "$big")
  read -r ours_big big_mb < <(measure build/bench_preparation "$pb" "$tmp/tolmreports-bench-big.pdf")
  echo "rows $big: ${ours_big} s  peak ${big_mb} MB"
  awk -v a="$ours_big" -v b="$ours" 'BEGIN { printf "growth       %.1f times the time of %s rows (target: at most 10)\n", a / b, '"$rows"' }'
fi
