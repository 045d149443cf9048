#!/usr/bin/env bash
# The engine's benchmark in one command, side by side with the ReportLab peer on the same
# packet in the same run (the peers folder beside the repository, or PEERS=DIR):
#   - PrintContasReceber end to end, as a host runs it: report.json and the three packets in an
#     exchange folder (bench/gen_contas_folder.py around the peer's packet), through the
#     library (build/tolmreports run), to the PDF of the output folder; with the two floors of
#     that run, pugixml parsing its packet and zlib compressing its PDF's page contents
#     (bench_floors), and our time's ratio to their sum;
#   - the engine alone on a receivables-shaped layout (bench_preparation).
# Prints the times, the peak memories and the ratios; with --scale it also runs ten times the
# rows and prints how the time grows. Each side runs RUNS times (default 3) and its fastest
# run counts.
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
[ -x build/bench_preparation ] && [ -x build/bench_floors ] || scripts/setup.sh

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

# An exchange folder of PrintContasReceber around the packet of `rows` rows, kept as a template
# that each run copies (the run deletes report.json and the packets it reads).
contas_folder() {  # rows -> path of the template folder
  local f="$tmp/tolmreports-bench-contas-$1"
  [ -f "$f/report.json" ] || python3 bench/gen_contas_folder.py receber "$f" --consulta "$(packet "$1")" >&2
  echo "$f"
}

# Like measure, for PrintContasReceber on a fresh copy of the template folder; the copy is
# not timed. Leaves the PDF of the last run in $tmp/tolmreports-bench-contas-out.
measure_contas() {
  local template=$1 log best="" work="$tmp/tolmreports-bench-contas-work" out="$tmp/tolmreports-bench-contas-out"
  log=$(mktemp)
  for _ in $(seq "${RUNS:-3}"); do
    rm -rf "$work" "$out"
    cp -r "$template" "$work"
    mkdir -p "$out"
    /usr/bin/time -f '%e %M' -o "$log" build/tolmreports run PrintContasReceber --folder "$work" --output "$out" >/dev/null
    best=$(printf '%s\n%s\n' "$best" "$(awk '{ printf "%s %.0f", $1, $2 / 1024 }' "$log")" | sort -n | grep . | head -1)
  done
  rm -f "$log"
  rm -rf "$work"
  echo "$best"
}

p=$(packet "$rows")
cf=$(contas_folder "$rows")
read -r contas contas_mb < <(measure_contas "$cf")
contas_pages=$(grep -o '"pages": [0-9]*' "$tmp/tolmreports-bench-contas-out/PrintContasReceber-1.json" | awk '{ print $2 }')
floors=$(build/bench_floors "$p" "$tmp/tolmreports-bench-contas-out/PrintContasReceber-1.pdf")
parse=$(awk '/^pugixml/ { print $2 }' <<<"$floors")
zlib=$(awk '/^zlib/ { print $2 }' <<<"$floors")
read -r ours ours_mb < <(measure build/bench_preparation "$p" "$tmp/tolmreports-bench.pdf")
read -r peer peer_mb < <(measure "$py" "$peers/peer_reportlab_canvas.py" "$p" "$tmp/tolmreports-peer.pdf")
pages=$(build/bench_preparation "$p" "$tmp/tolmreports-bench.pdf" | awk '/pages/ { print $4; exit }')
echo "rows $rows"
echo "ReportLab              ${peer} s  peak ${peer_mb} MB"
echo "PrintContasReceber     ${contas} s  peak ${contas_mb} MB  ($contas_pages pages; target: peak under 200 MB)"
awk -v a="$peer" -v b="$contas" 'BEGIN { printf "  ratio                %.1f times faster than ReportLab (target: at least 15)\n", a / b }'
awk -v t="$contas" -v p="$parse" -v z="$zlib" \
  'BEGIN { printf "  floors               pugixml %.3f s + zlib %.3f s = %.3f s; our time is %.1f times their sum\n", p, z, p + z, t / (p + z) }'
echo "engine alone           ${ours} s  peak ${ours_mb} MB  ($pages pages, bench_preparation)"
awk -v a="$peer" -v b="$ours" 'BEGIN { printf "  ratio                %.1f times faster than ReportLab (target: at least 7)\n", a / b }'

if [ $scale = 1 ]; then
  big=$((rows * 10))
  read -r contas_big contas_big_mb < <(measure_contas "$(contas_folder "$big")")
  echo "rows $big"
  echo "PrintContasReceber     ${contas_big} s  peak ${contas_big_mb} MB"
  awk -v a="$contas_big" -v b="$contas" 'BEGIN { printf "  growth               %.1f times the time of %s rows (target: at most 11)\n", a / b, '"$rows"' }'
  pb=$(packet "$big")
  read -r ours_big big_mb < <(measure build/bench_preparation "$pb" "$tmp/tolmreports-bench-big.pdf")
  echo "engine alone           ${ours_big} s  peak ${big_mb} MB"
  awk -v a="$ours_big" -v b="$ours" 'BEGIN { printf "  growth               %.1f times the time of %s rows (target: at most 10)\n", a / b, '"$rows"' }'
fi
