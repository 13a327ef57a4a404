#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: scripts/run-fuzzers.sh [seconds per target]
# Crashing inputs are left in build-fuzz/crashes/<target>/. Inputs may be long
# enough (256 KiB) to nest JSON far deeper than any limit the client sets.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
status=0
for target in fuzz/seeds/*/; do
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  crashes="build-fuzz/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  cp -n "$target"* "$corpus"/ 2>/dev/null || true
  echo "== $name (${seconds}s)"
  if ! "build-fuzz/fuzz/$name" -max_total_time="$seconds" -max_len=262144 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus" 2>"build-fuzz/$name.log"; then
    echo "   FAILED: see build-fuzz/$name.log and $crashes/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build-fuzz/$name.log" | sed 's/^/   /'
done
exit $status
