#!/usr/bin/env bash
# Takes docs/main-window.png and docs/main-window-150.png (QT_SCALE_FACTOR=1.5):
# the main window against the reference service, on Xvfb with a window
# manager (openbox), as a user sees it after start-up.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
outdir="${1:-$root/docs}"
"$root/scripts/install-deps.sh" screenshot

dir=$(mktemp -d)
pids=()
cleanup() {
  # The program first, then the window manager and the display, then the service.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

"$build/server/lanxing-service" --port 0 --db "$dir/service.db" >"$dir/out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q listening "$dir/out" && break; sleep 0.1; done
base="$(sed -n 's/^listening on //p' "$dir/out")"

# A display number no other server holds, as Xvfb reports it.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$dir/display")"
DISPLAY="$display" openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

shoot() { # scale factor, output file
  mkdir -p "$dir/run-$1"
  (cd "$dir/run-$1" && DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$1" \
    "$build/app/lanxing" --init-url "$base/appinit.php" --fallback-url "$base/") &
  local pid=$!
  local window=""
  for _ in $(seq 100); do
    window=$(DISPLAY="$display" xwininfo -root -tree | awk '/"澜星幸运飞艇冠军平刷五码".*1[0-9][0-9][0-9]x/ {print $1; exit}' || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 2 # the start-up page and a first repaint
  import -display "$display" -window "${window:-root}" "$2"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$2"
}
# SCALES="1.25 2" takes other scale factors as well (main-window-125.png ...).
for scale in 1 1.5 ${SCALES:-}; do
  if [ "$scale" = 1 ]; then
    shoot 1 "$outdir/main-window.png"
  else
    shoot "$scale" "$outdir/main-window-$(awk -v s="$scale" 'BEGIN {printf "%d", s * 100}').png"
  fi
done
