#!/usr/bin/env bash
# Peak memory of whole runs, through the command-line host as a host program runs a report:
#   - PrintReportDinamico on the dynamic example with ROWS rows (default 1,000,000;
#     bench/gen_dynamic_rows.py repeats the example's rows), from packet to PDF;
#   - the same with a 15 MB titulo in report.json (the document's size limit is 16 MiB);
#   - loading a packet of 10,000,000 small rows into a client dataset (build/bench_packet_memory);
#   - loading a packet of 4,096 field declarations (the most a packet may declare);
#   - the receivables report of ROWS rows prepared into the preview's page store, saved,
#     exported as a PDF and opened again from it (build/bench_page_store).
# Prints the peak resident memory (GNU time's %M) and the time of each.
#
#   bench/run_memory.sh [ROWS]
#
# Figures on the development machine (6 cores, other builds running):
#   1,000,000 rows of the dynamic example (273 MB packet, 35,417 pages, 266 MB PDF):
#     before: 2,142 MB, 16.5 s (every prepared page held until the PDF was written, and the
#             packet's bytes read whole into memory);
#     pages drawn into the PDF as soon as they are prepared: 479 MB, 13.1 s;
#     and the packet read through a mapping given back as it is read: 216 MB, 14.2 s
#     (what is left: the packet's 172 MB of columns, one page, the fonts).
#   100,000 rows: before 236 MB, after 62 MB.
#   15 MB titulo: 341 MB, 0.9 s.
#   10,000,000 small rows (209 MB packet): 258 MB kept; peak before 423 MB, after 258 MB.
#   The page store, 1,000,000 receivables rows (35,715 pages, 186 MB stored): prepared 3.5 s,
#     saved 18.4 s (104 MB), PDF 2.5 s, opened again 3.1 s, peak 123 MB in all (opening the
#     saved report held it whole in memory before: 1,836 MB).
#   4,096 field declarations and 20 rows: before 0.32 s, peak 41 MB (100,000 declarations
#     took 9 to 10 s and about 880 MB); after 0.02 s, 10 MB (more than 4,096 are refused).
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolmreports-memory.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
[ -x build/tolmreports ] && [ -x build/bench_page_store ] || scripts/setup.sh

peak() {  # label command...: runs the command, prints its peak memory and time
  local label=$1; shift
  /usr/bin/time -f "%M %e" -o "$tmp/time" "$@" > /dev/null
  read -r kb seconds < "$tmp/time"
  printf '%-44s %8.1f MB %7.2f s\n' "$label" "$(echo "$kb / 1024" | bc -l)" "$seconds"
}

python3 bench/gen_dynamic_rows.py "$rows" "$tmp/rows"
peak "PrintReportDinamico, $rows rows" build/tolmreports run PrintReportDinamico --folder "$tmp/rows" --output "$tmp/out"

python3 bench/gen_dynamic_rows.py 30 "$tmp/titulo"
python3 - "$tmp/titulo/report.json" <<'PY'
import json, sys
path = sys.argv[1]
document = json.load(open(path, encoding="utf-8-sig"))
document["titulo"] = "Relatorio de atendimentos " * (15_000_000 // 26)
open(path, "w", encoding="utf-8-sig").write(json.dumps(document))
PY
peak "PrintReportDinamico, 15 MB titulo" build/tolmreports run PrintReportDinamico --folder "$tmp/titulo" --output "$tmp/out"

python3 - "$tmp/small_rows.xml" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>'
              '<FIELD attrname="a" fieldtype="i4"/><FIELD attrname="b" fieldtype="string" WIDTH="4"/>'
              '</FIELDS><PARAMS/></METADATA><ROWDATA>\n')
    for i in range(10_000_000):
        out.write('<ROW a="%d" b="x"/>\n' % (i % 1000))
    out.write("</ROWDATA></DATAPACKET>\n")
PY
echo "packet of 10,000,000 small rows: $(du -m "$tmp/small_rows.xml" | cut -f1) MB"
build/bench_packet_memory "$tmp/small_rows.xml"

python3 - "$tmp/many_fields.xml" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>')
    out.write("".join('<FIELD attrname="campo_%d" fieldtype="r8"/>' % i for i in range(4096)))
    out.write('</FIELDS><PARAMS/></METADATA><ROWDATA>')
    for r in range(20):
        out.write("<ROW " + " ".join('campo_%d="%d.5"' % (i, r) for i in range(0, 4096, 7)) + "/>")
    out.write("</ROWDATA></DATAPACKET>\n")
PY
peak "packet of 4,096 field declarations, 20 rows" build/bench_packet_memory "$tmp/many_fields.xml"

packet="${TMPDIR:-/tmp}/tolmreports-bench-$rows.xml"
[ -f "$packet" ] || python3 "${PEERS:-../shared/peers}/gen_packet.py" "$rows" "$packet" >&2
echo "the preview's page store, $rows receivables rows:"
build/bench_page_store "$packet" "$tmp"
