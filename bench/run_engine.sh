#!/usr/bin/env bash
# The engine's benchmark in one command, side by side with the ReportLab peer on the same
# packet in the same run (the peers folder beside the repository, or PEERS=DIR):
#   - PrintContasReceber end to end, as a host runs it: report.json and the three packets in an
#     exchange folder (bench/gen_contas_folder.py around the peer's packet), through the
#     library (build/tolmreports run), to the PDF of the output folder; with the two floors of
#     that run, pugixml parsing its packet and zlib compressing its PDF's page contents
#     (bench_floors), and our time's ratio to their sum;
#   - the engine alone on a receivables-shaped layout (bench_preparation);
#   - the same PrintContasReceber and ReportLab on two cores (taskset -c 0,1 around both);
#   - PrintContasReceber through the 32-bit DLL under Wine (build-win32/, made by
#     scripts/test_windows.sh), called by its test host as a host program calls it, beside the
#     Linux library's run of the same folder.
# Prints the times, the peak memories and the ratios, each with its target; with --scale it
# also runs ten times the rows (Linux and the DLL) and prints how the time grows; with --huge
# also the DLL on 5,000,000 rows (a 1.7 GB packet), which prints when the dataset fits in the
# 32-bit process, else ends with the library's out-of-memory error and keeps the packet. Each
# side runs RUNS times (default 3) and its fastest run counts. WINE=0 leaves the DLL out.
#
#   bench/run_engine.sh [ROWS] [--scale] [--huge]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=100000
scale=0
huge=0
for a in "$@"; do
  case "$a" in
    --scale) scale=1 ;;
    --huge) huge=1 ;;
    *) rows=$a ;;
  esac
done
peers=${PEERS:-../shared/peers}
# Figures with a decimal point, whatever locale the Wine prefix sets.
awk() { LC_ALL=C command awk "$@"; }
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
# not timed. Leaves the PDF of the last run in $tmp/tolmreports-bench-contas-out. The words
# of $pin (such as "taskset -c 0,1") go before the command.
pin=()
measure_contas() {
  local template=$1 log best="" work="$tmp/tolmreports-bench-contas-work" out="$tmp/tolmreports-bench-contas-out"
  log=$(mktemp)
  for _ in $(seq "${RUNS:-3}"); do
    rm -rf "$work" "$out"
    cp -r "$template" "$work"
    mkdir -p "$out"
    /usr/bin/time -f '%e %M' -o "$log" "${pin[@]}" build/tolmreports run PrintContasReceber --folder "$work" --output "$out" >/dev/null
    best=$(printf '%s\n%s\n' "$best" "$(awk '{ printf "%s %.0f", $1, $2 / 1024 }' "$log")" | sort -n | grep . | head -1)
  done
  rm -f "$log"
  rm -rf "$work"
  echo "$best"
}

# The DLL under Wine: its test host (a 32-bit program) calls PrintContasReceber on a fresh copy of
# the template folder (TOLMREPORTS_FOLDER), writing into an output folder. Prints
# "<seconds> <peak MB>" of the fastest run, or "failed <what the host printed>".
wine_ready=0
if [ "${WINE:-1}" = 1 ] && command -v wine >/dev/null && [ -f build-win32/tolmreports.dll ] &&
   [ -f build-win32/tolmreports_test_host.exe ]; then
  # shellcheck disable=SC1091
  source scripts/wine_prefix.sh >/dev/null 2>&1
  wine_host="$tmp/tolmreports-bench-dll-host"
  mkdir -p "$wine_host"
  cp build-win32/tolmreports.dll build-win32/tolmreports_test_host.exe "$wine_host/"
  wine_ready=1
fi
measure_dll() {
  local template=$1 log best="" said work="$tmp/tolmreports-bench-dll-work" out="$tmp/tolmreports-bench-dll-out"
  log=$(mktemp)
  for _ in $(seq "${RUNS:-3}"); do
    rm -rf "$work" "$out"
    cp -r "$template" "$work"
    mkdir -p "$out"
    said=$(TOLMREPORTS_FOLDER="$(winepath -w "$work" 2>/dev/null)" TOLMREPORTS_OUTPUT="$(winepath -w "$out" 2>/dev/null)" \
      /usr/bin/time -f '%e %M' -o "$log" wine "$wine_host/tolmreports_test_host.exe" call PrintContasReceber 2>/dev/null | head -1 | tr -d '\r')
    if [ "$said" != returned ]; then
      echo "failed $said; the packet $( [ -f "$work/DataSetConsulta.xml" ] && echo kept || echo gone)"
      rm -f "$log"
      return
    fi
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
awk -v a="$peer" -v b="$contas" 'BEGIN { printf "  ratio                %.1f times faster than ReportLab (target: at least 20)\n", a / b }'
awk -v t="$contas" -v p="$parse" -v z="$zlib" \
  'BEGIN { printf "  floors               pugixml %.3f s + zlib %.3f s = %.3f s; our time is %.1f times their sum (target: at most 1.5)\n", p, z, p + z, t / (p + z) }'
echo "engine alone           ${ours} s  peak ${ours_mb} MB  ($pages pages, bench_preparation)"
awk -v a="$peer" -v b="$ours" 'BEGIN { printf "  ratio                %.1f times faster than ReportLab (target: at least 7)\n", a / b }'
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
  pin=(taskset -c 0,1)
  read -r contas2 contas2_mb < <(measure_contas "$cf")
  read -r peer2 _ < <(measure taskset -c 0,1 "$py" "$peers/peer_reportlab_canvas.py" "$p" "$tmp/tolmreports-peer.pdf")
  pin=()
  echo "on 2 cores (taskset -c 0,1 around both)"
  echo "ReportLab              ${peer2} s"
  echo "PrintContasReceber     ${contas2} s  peak ${contas2_mb} MB"
  awk -v a="$peer2" -v b="$contas2" 'BEGIN { printf "  ratio                %.1f times faster than ReportLab (target: at least 20)\n", a / b }'
fi
if [ $wine_ready = 1 ]; then
  read -r dll dll_mb < <(measure_dll "$cf")
  echo "DLL under Wine         ${dll} s  peak ${dll_mb} MB  (PrintContasReceber, 32-bit)"
  [ "$dll" != failed ] && awk -v a="$dll" -v b="$contas" 'BEGIN { printf "  against Linux        %.1f times the Linux time of this run (target: at most 2)\n", a / b }'
fi

if [ $scale = 1 ]; then
  big=$((rows * 10))
  read -r contas_big contas_big_mb < <(measure_contas "$(contas_folder "$big")")
  echo "rows $big"
  echo "PrintContasReceber     ${contas_big} s  peak ${contas_big_mb} MB  (target: peak under 200 MB)"
  awk -v a="$contas_big" -v b="$contas" 'BEGIN { printf "  growth               %.1f times the time of %s rows (target: at most 10)\n", a / b, '"$rows"' }'
  pb=$(packet "$big")
  read -r ours_big big_mb < <(measure build/bench_preparation "$pb" "$tmp/tolmreports-bench-big.pdf")
  echo "engine alone           ${ours_big} s  peak ${big_mb} MB  (target: peak under 200 MB)"
  awk -v a="$ours_big" -v b="$ours" 'BEGIN { printf "  growth               %.1f times the time of %s rows (target: at most 10)\n", a / b, '"$rows"' }'
  if [ $wine_ready = 1 ]; then
    read -r dll_big dll_big_mb < <(RUNS=1 measure_dll "$(contas_folder "$big")")
    echo "DLL under Wine         ${dll_big} s  peak ${dll_big_mb} MB  (target: peak under 300 MB)"
    [ "$dll_big" != failed ] && awk -v a="$dll_big" -v b="$contas_big" 'BEGIN { printf "  against Linux        %.1f times the Linux time of this run (target: at most 2)\n", a / b }'
  fi
fi

if [ $huge = 1 ] && [ $wine_ready = 1 ]; then
  read -r dll_huge dll_huge_mb < <(RUNS=1 measure_dll "$(contas_folder 5000000)")
  echo "rows 5000000 (a $(( $(stat -c %s "$(packet 5000000)") / 1000000 )) MB packet)"
  echo "DLL under Wine         ${dll_huge} s  peak ${dll_huge_mb} MB  (target: printed, else the library's out-of-memory error with the packet kept)"
fi
