#!/usr/bin/env bash
# The same pages on both systems: runs the example of every report, and a large generated
# report of each kind that has several pages, through the Linux library (build/tolmreports)
# and through the DLL under Wine (build-win32/, called by the test host as a Windows host
# calls it), each to PDF; rasterises both PDFs with pdftoppm at 100 dpi and compares them
# pixel for pixel, and compares each page's words and their boxes (pdftotext -bbox). Fails on
# any difference, keeping a PNG of each page that differs (the Linux page faded, the
# differing pixels red) and both PDFs in the output folder (default build/compare-pages/).
#
#   scripts/ci/compare_pages.sh [OUTPUT_DIR]
#
# The receipts and the PIX voucher are one page by nature: their examples are compared. The
# generated reports: the dynamic report of 300 rows (11 pages), accounts receivable and payable
# of 400 bills each (18 pages each), and the daily cash report with its example's 28
# movements six times over (13 pages). Some half a minute on two cores.
# Needs both builds (scripts/setup.sh, scripts/test_windows.sh). COMPARE_PAGES_PLANT=1
# plants a difference (the Windows PDF of the dynamic example drawn from a layout with one
# column title changed) to show that the check fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-build/compare-pages}")
for f in build/tolmreports build-win32/tolmreports.dll build-win32/tolmreports_test_host.exe; do
  [ -f "$f" ] || { echo "compare_pages: $f is missing; build both systems first" >&2; exit 2; }
done
rm -rf "$out" && mkdir -p "$out"

# shellcheck source=scripts/wine_prefix.sh
source scripts/wine_prefix.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/tolmreports-compare-XXXXXX")
cleanup() {
  rm -rf "$work"
  tolmreports_wine_cleanup
}
trap cleanup EXIT

# The cash report's movements six times over (the packet's bytes are Windows-1252, kept).
caixa_rows() {
  cp -r examples/caixa_diario/. "$1"/
  python3 - "$1/DataSetImpressao.xml" <<'EOF'
import re, sys
data = open(sys.argv[1], "rb").read()
head, rest = data.split(b"<ROWDATA>", 1)
body, tail = rest.split(b"</ROWDATA>", 1)
rows = re.findall(rb"<ROW [^>]*/>", body)
open(sys.argv[1], "wb").write(head + b"<ROWDATA>" + b"".join(rows * 6) + b"</ROWDATA>" + tail)
EOF
}

# Each case: a name, its entry point and the command that fills its exchange folder (its last
# argument).
cases=()
while IFS=$'\t' read -r entry module folder _title; do
  [ "$module" = NotBuiltYet ] && continue
  cases+=("$folder|$entry|cp -r examples/$folder/. ")
done < <(build/tolmreports list)
if [ ${#cases[@]} = 0 ]; then
  echo "compare_pages.sh: build/tolmreports list named no report" >&2
  exit 1
fi
cases+=("dinamico-300|PrintReportDinamico|python3 bench/gen_dynamic_rows.py 300 ")
cases+=("contas_receber-400|PrintContasReceber|python3 bench/gen_contas_folder.py receber --rows 400 ")
cases+=("contas_pagar-400|PrintContasPagar|python3 bench/gen_contas_folder.py pagar --rows 400 ")
cases+=("caixa_diario-168|PrintCaixaDiario|caixa_rows ")

failed=0
compared=0
for spec in "${cases[@]}"; do
  IFS='|' read -r name entry fill <<<"$spec"
  linux_dir="$work/$name/linux" windows_dir="$work/$name/windows"
  mkdir -p "$linux_dir/in" "$linux_dir/out" "$windows_dir/in" "$windows_dir/out"
  # shellcheck disable=SC2086
  $fill "$linux_dir/in" >/dev/null
  cp -r "$linux_dir/in/." "$windows_dir/in/"
  if [ "${COMPARE_PAGES_PLANT:-0}" = 1 ] && [ "$name" = dinamico ]; then
    sed -i 's/"display": "Pago"/"display": "Pagx"/' "$windows_dir/in/report.json"
  fi
  cp build-win32/tolmreports.dll "$windows_dir/in/"
  cp build-win32/tolmreports_test_host.exe "$windows_dir/in/host.exe"

  build/tolmreports run "$entry" --folder "$linux_dir/in" --output "$linux_dir/out" >/dev/null
  TOLMREPORTS_OUTPUT=$(winepath -w "$windows_dir/out" 2>/dev/null) \
    wine "$windows_dir/in/host.exe" call "$entry" >"$windows_dir/host.log" 2>&1 || true
  linux_pdf="$linux_dir/out/$entry-1.pdf" windows_pdf="$windows_dir/out/$entry-1.pdf"
  if [ ! -f "$linux_pdf" ] || [ ! -f "$windows_pdf" ]; then
    echo "$name: no PDF from $([ -f "$linux_pdf" ] && echo Windows || echo Linux)"
    sed 's/^/  /' "$windows_dir/host.log"
    failed=1
    continue
  fi

  pages=$(pdfinfo "$linux_pdf" | awk '/^Pages:/ {print $2}')
  windows_pages=$(pdfinfo "$windows_pdf" | awk '/^Pages:/ {print $2}')
  differs=0
  if [ "$pages" != "$windows_pages" ]; then
    echo "$name: $pages pages on Linux, $windows_pages on Windows"
    differs=1
  else
    pdftoppm -r 100 "$linux_pdf" "$linux_dir/page"
    pdftoppm -r 100 "$windows_pdf" "$windows_dir/page"
    pdftotext -bbox "$linux_pdf" "$linux_dir/words.xml"
    pdftotext -bbox "$windows_pdf" "$windows_dir/words.xml"
    for linux_page in "$linux_dir"/page-*.ppm; do
      page=$(basename "$linux_page" .ppm)
      if ! report=$(python3 scripts/ci/page_diff.py pixels "$linux_page" "$windows_dir/$page.ppm" \
                    "$out/$name-$page-difference.png"); then
        echo "$name $page: $report"
        differs=1
      fi
    done
    if ! report=$(python3 scripts/ci/page_diff.py words "$linux_dir/words.xml" "$windows_dir/words.xml"); then
      echo "$name: $report"
      differs=1
    fi
  fi
  if [ "$differs" = 1 ]; then
    cp "$linux_pdf" "$out/$name-linux.pdf"
    cp "$windows_pdf" "$out/$name-windows.pdf"
    failed=1
  else
    echo "$name: $pages pages, the same on both systems"
  fi
  compared=$((compared + 1))
  rm -rf "${work:?}/$name"
done
if [ "$failed" = 1 ]; then
  echo "compare_pages: the systems' pages differ; see $out" >&2
  exit 1
fi
echo "compare_pages: $compared reports, every page the same on Linux and Windows"
