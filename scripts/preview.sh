#!/usr/bin/env bash
# Shows a report of examples/ in the preview window, as the host program would: the example
# folder is copied (the run deletes report.json and the data packets it reads) and the entry
# point runs on the copy, with no output folder, so the report goes to the window (or, for a
# report that prints, to the print dialog). Needs a display.
#
#   scripts/preview.sh [EntryPoint [example folder]]    (default: PrintReportDinamico dinamico)
set -euo pipefail
cd "$(dirname "$0")/.."
entry=${1:-PrintReportDinamico}
example=${2:-dinamico}
[ -x build/tolmreports ] || scripts/setup.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "preview.sh: no display (DISPLAY is not set); the preview window needs one" >&2
  exit 1
fi
folder=$(mktemp -d "${TMPDIR:-/tmp}/tolmreports-preview-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cp -r "examples/$example/." "$folder/"
env -u TOLMREPORTS_OUTPUT build/tolmreports run "$entry" --folder "$folder"
