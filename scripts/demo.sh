#!/usr/bin/env bash
# Sets everything up (packages, build) and runs the demo: every report printed as a PDF from
# the example exchange folders into demo-output/ (or the folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
out=${1:-demo-output}
mkdir -p "$out"
build/tolmreports demo --output "$out"
