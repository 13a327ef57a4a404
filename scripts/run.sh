#!/usr/bin/env bash
# Starts the local reference data service when nothing answers on
# 127.0.0.1:19200 (and stops it again afterwards), then runs the program:
# the window when a display is there, the console front end otherwise.
# Settings (配置.ini) and the service's draws live in build/run/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
rundir="$build/run"
mkdir -p "$rundir"

service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

answers() { (exec 3<>/dev/tcp/127.0.0.1/19200) 2>/dev/null; }

if ! answers; then
  echo "Starting the local data service on 127.0.0.1:19200 (draws in $rundir/lanxing-service.db)"
  "$build/server/lanxing-service" --db "$rundir/lanxing-service.db" >"$rundir/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do answers && break; sleep 0.1; done
fi

cd "$rundir"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--console" ]; then
  "$build/app/lanxing" "$@"
else
  [ "${1:-}" = "--console" ] && shift
  "$build/app/lanxing" --console "$@"
fi
