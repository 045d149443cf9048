#!/usr/bin/env bash
# Runs one fuzz target for SECONDS on its seeds (fuzz/seeds.sh), on the inputs of earlier
# findings that the project keeps (tests/fuzz/fixtures/<target>/, which the tests also run)
# and on what earlier runs in this build found (BUILD/fuzz-corpus/<target>/, where new
# inputs go).
# A crash leaves its input as BUILD/fuzz-artifacts/<target>/crash-*, and the script fails.
#   fuzz/run.sh BUILD TARGET SECONDS [libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:?usage: fuzz/run.sh BUILD TARGET SECONDS}" && pwd)
target=${2:?target}
seconds=${3:?seconds}
shift 3
[ -d "$build/fuzz-seeds/$target" ] || fuzz/seeds.sh "$build" "$target" >/dev/null
mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-artifacts/$target"
kept=()
[ -d "$root/tests/fuzz/fixtures/$target" ] && kept=("$root/tests/fuzz/fixtures/$target")
dict=()
[ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
# Bounded inputs, memory and time per input: a slow or greedy input is a finding too.
exec "$build/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2560 \
  -timeout=20 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target/" "$@" \
  "$build/fuzz-corpus/$target" "${kept[@]}" "$build/fuzz-seeds/$target"
