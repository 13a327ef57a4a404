#!/usr/bin/env bash
# Starts the reference service on a free loopback port with a scratch
# database, loads it from a second process, then runs a normal client next
# to the attacks it must withstand (and without them), and stops it.
set -euo pipefail
build="${1:-build}"
connections="${CONNECTIONS:-50}"
seconds="${SECONDS_TO_RUN:-10}"
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
"$build/server/lanxing-service" --port 0 --db "$dir/service.db" >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q listening "$dir/out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$dir/out")
"$build/bench/service_load" --url "$base/data.php" --connections "$connections" --duration "$seconds"
"$build/bench/service_attack" --url "$base/data.php" --service-pid "$pid" --duration "${ATTACK_SECONDS:-15}"
