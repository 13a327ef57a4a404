#!/usr/bin/env bash
# Takes docs/main-window.png and docs/main-window-150.png (QT_SCALE_FACTOR=1.5):
# the main window against the reference service, on Xvfb with a window
# manager (openbox), as a user sees it after start-up.
set -euo pipefail
source "$(dirname "$0")/lib/display-session.sh"
outdir="${1:-$root/docs}"

start_service
start_display 1920x1200 openbox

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
