#!/usr/bin/env bash
# Takes docs/stats-window.png: the 统计 window of the running program against
# the reference service (its 50 newest draws, one period per forecast), on Xvfb
# with openbox as the window manager. 统计 is pressed with xdotool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$root/docs/stats-window.png}"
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
url="$(sed -n 's/^listening on //p' "$dir/out")"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
DISPLAY="$display" openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# 公式期数=1 (the settings file is GBK): one forecast per draw, 50 points on the chart.
mkdir "$dir/program"
printf '[澜星幸运飞艇冠军平刷五码]\r\n公式期数=1\r\n' | iconv -f UTF-8 -t GBK >"$dir/program/配置.ini"
(cd "$dir/program" && DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  "$build/app/lanxing" --init-url "$url/appinit.php" --fallback-url "$url/") &
pids+=($!)

main=""
for _ in $(seq 100); do
  main=$(DISPLAY="$display" xdotool search --onlyvisible --name "澜星幸运飞艇" 2>/dev/null | head -1) && [ -n "$main" ] && break
  sleep 0.2
done
[ -n "$main" ] || { echo "the main window did not appear" >&2; exit 1; }
sleep 1
# The middle of 统计 (359,622, 57×31 in the window).
DISPLAY="$display" xdotool mousemove --window "$main" 387 637 click 1
stats=""
for _ in $(seq 50); do
  stats=$(DISPLAY="$display" xdotool search --onlyvisible --name "^统计$" 2>/dev/null | head -1) && [ -n "$stats" ] && break
  sleep 0.2
done
[ -n "$stats" ] || { echo "the 统计 window did not appear" >&2; exit 1; }
sleep 1
import -display "$display" -window "$stats" "$out"
echo "$out"
