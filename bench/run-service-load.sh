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
# lifetime).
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
    --connections "$connections" --duration "$seconds" | tee "$dir/bare.txt"
  kill "$bare"
  wait "$bare" 2>/dev/null || true
  echo "== the reference service"
  "$build/bench/service_load" --url "$base/data.php" --connections "$connections" --duration "$seconds" \
    | tee "$dir/load.txt"
  rate() { sed -n 's/^throughput \([0-9]*\) .*/\1/p' "$1"; }
  awk -v calls="$(rate "$dir/load.txt")" -v bare="$(rate "$dir/bare.txt")" 'BEGIN {
    printf "service: %d calls/s = %d requests/s, %.2f of the bare server'"'"'s %d requests/s (goal: 0.50)\n",
           calls, 2 * calls, 2 * calls / bare, bare }'
fi
"$build/bench/service_attack" --url "$base/data.php" --service-pid "$pid" --duration "${ATTACK_SECONDS:-15}" \
  --release-path /release/release --attacks "${ATTACKS:-all}" --after "${AFTER:-125}"
