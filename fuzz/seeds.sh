#!/usr/bin/env bash
# Makes the seed corpus of one fuzz target, or of every target: BUILD/fuzz-seeds/<target>/
# holds links to the project's fixtures of the target's format and to the shared corpora
# (../shared/corpora beside the repository, or CORPORA=DIR), which stay where they are;
# the expression target's seeds are written from the texts of the stored layouts.
#   fuzz/seeds.sh BUILD [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:?usage: fuzz/seeds.sh BUILD [TARGET...]}
shift
build=$(cd "$build" && pwd)
corpora=$(realpath -m "${CORPORA:-$root/../shared/corpora}")
[ -d "$corpora" ] || { echo "no shared corpora at $corpora: seeds from the project only" >&2; corpora=/nonexistent; }
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(configuracao data_packet image metafile expression layout)

link_all() {  # link_all DIR FILE...: a link per existing file, named after its path
  local dir=$1; shift
  local f
  for f in "$@"; do
    [ -f "$f" ] || continue
    local name=${f#"$corpora"/}
    name=${name#"$root"/}
    ln -sf "$f" "$dir/$(echo "$name" | tr '/' '_')"
  done
}

for target in "${targets[@]}"; do
  dir=$build/fuzz-seeds/$target
  rm -rf "$dir"
  mkdir -p "$dir"
  case $target in
    configuracao)
      link_all "$dir" "$root"/examples/*/report.json "$corpora"/json/JSONTestSuite/test_parsing/*.json ;;
    data_packet)
      link_all "$dir" $(find "$root/examples" "$root/tests" -name '*.xml' ! -path '*layout*') \
        $(find "$corpora/datapacket" -type f ! -name '*.md' 2>/dev/null) ;;
    image)
      link_all "$dir" "$root"/examples/*/logo $(find "$root/tests" -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.bmp' -o -name '*.gif' -o -name '*.ico' -o -name '*.tif' -o -name '*.emf' -o -name '*.wmf' \)) \
        $(find "$corpora/images" -type f ! -name '*.md' ! -name 'LICENSE*' 2>/dev/null) ;;
    metafile)
      link_all "$dir" $(find "$corpora/images/emf" "$corpora/images/wmf" -type f ! -name '*.md' 2>/dev/null) ;;
    layout)
      link_all "$dir" "$root"/layouts/*.xml $(find "$root/tests" -name '*layout*.xml') ;;
    expression)
      # One seed per bracketed text of the stored layouts, under a few display formats.
      python3 - "$dir" "$root"/layouts/*.xml <<'PY'
import html, re, sys
out = sys.argv[1]
texts = set()
for path in sys.argv[2:]:
    for m in re.finditer(r'(?:text|condition|highlight-condition)="([^"]*)"', open(path, encoding="utf-8").read()):
        texts.add(html.unescape(m.group(1)))
texts |= {'[<DS."valor"> * <DS."qtd"> + 1]', '[IIF(<DS."pago">, TRIM(<DS."nome">), \'-\')]',
          '[SUM(<DS."valor">, md)] [COUNT(md)] [Page#] de [TOTALPAGES]', '[(( <Line#> + 1 ) mod 2 > 0)]',
          '[<DS."data">]', '[<DS."grande"> div 7 mod 3]', '[<DS."obs"> + <DS."foto">]'}
formats = ["t", "n%2.2n", "n%2.2m", "d dd/mm/yyyy hh:mm", "bSim,N\u00e3o"]
n = 0
for t in sorted(texts):
    if "[" not in t:
        continue
    for f in formats:
        open(f"{out}/seed{n:04d}", "w", encoding="utf-8").write(f + "\n" + t)
        n += 1
PY
      ;;
    *) echo "unknown target $target" >&2; exit 1 ;;
  esac
  echo "$target: $(find "$dir" -mindepth 1 | wc -l) seeds in $dir"
done
