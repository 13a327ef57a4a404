#!/usr/bin/env bash
# First the anchor: bench/bare_server (the service's own HTTP server with one
# fixed 300-byte answer) loaded with plain requests over the same client and
# connections. Then the reference service on a free loopback port with a
# scratch database and a 1 MB release, loaded with full calls (key exchange
# + newestdraw: two requests each), and the ratio of its request rate to the
# bare server's (goal: at least half). Then it runs a
# normal client next to the attacks it must withstand (and without them),
# and stops it. ATTACKS picks attacks by name (idle,headers,exchanges,slow,
# keys; default all); LOAD=0 skips the load run; AFTER is how long to wait
# after the attacks for the last memory reading (default: past the keys'
# lifetime). The load figures go to the list that bench/figures.sh prints.
set -euo pipefail
build="${1:-build}"
connections="${CONNECTIONS:-50}"
seconds="${SECONDS_TO_RUN:-10}"
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
head -c $((1024 * 1024)) /dev/urandom >"$dir/release"
"$build/server/lanxing-service" --port 0 --db "$dir/service.db" --release "$dir/release" >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q listening "$dir/out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$dir/out")
if [ "${LOAD:-1}" != 0 ]; then
  "$build/bench/bare_server" >"$dir/bare.out" 2>&1 &
  bare=$!
  for _ in $(seq 50); do grep -q listening "$dir/bare.out" && break; sleep 0.1; done
  echo "== the bare server (anchor)"
  "$build/bench/service_load" --plain --url "$(sed -n 's/^listening on //p' "$dir/bare.out")/data.php" \
    --connections "$connections" --duration "$seconds" | tee "$dir/bare"
  kill "$bare"
  wait "$bare" 2>/dev/null || true
  echo "== the reference service"
  "$build/bench/service_load" --url "$base/data.php" --connections "$connections" --duration "$seconds" | tee "$dir/load"
  calls=$(awk '/^throughput/ {print $2}' "$dir/load")
  requests=$(awk '/^throughput/ {print $2}' "$dir/bare")
  p99=$(awk '/^throughput/ {for (i = 1; i <= NF; ++i) if ($i == "p99") print $(i + 1)}' "$dir/load")
  # A full call is two requests; the goal is half the bare server's request rate.
  ratio=$(awk -v calls="$calls" -v requests="$requests" 'BEGIN { printf "%.2f", 2 * calls / requests }')
  "$(dirname "$0")/figures.sh" "$build" add "service: requests/s in full calls ($connections connections)" \
    "$((2 * calls)) requests/s ($calls calls/s)" "bare server: $requests requests/s" "$ratio" ">= 0.5"
  "$(dirname "$0")/figures.sh" "$build" add "service call latency p99" "$p99 ms" "-" "-" "<= 10"
fi
"$build/bench/service_attack" --url "$base/data.php" --service-pid "$pid" --duration "${ATTACK_SECONDS:-15}" \
  --release-path /release/release --attacks "${ATTACKS:-all}" --after "${AFTER:-125}"
