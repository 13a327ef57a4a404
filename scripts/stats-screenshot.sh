#!/usr/bin/env bash
# Takes docs/stats-window.png: the 统计 window of the running program against
# the reference service (its 50 newest draws, one period per forecast), on Xvfb
# with openbox as the window manager. 统计 is pressed with xdotool.
set -euo pipefail
source "$(dirname "$0")/lib/display-session.sh"
out="${1:-$root/docs/stats-window.png}"

start_service
start_display 1280x800 openbox

# 公式期数=1 (the settings file is GBK): one forecast per draw, 50 points on the chart.
mkdir "$dir/program"
printf '[澜星幸运飞艇冠军平刷五码]\r\n公式期数=1\r\n' | iconv -f UTF-8 -t GBK >"$dir/program/配置.ini"
(cd "$dir/program" && DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  "$build/app/lanxing" --init-url "$base/appinit.php" --fallback-url "$base/") &
pids+=($!)

main=$(wait_for_window "澜星幸运飞艇")
sleep 1
# The middle of 统计 (359,622, 57×31 in the window).
DISPLAY="$display" xdotool mousemove --window "$main" 387 637 click 1
stats=$(wait_for_window "^统计$")
sleep 1
import -display "$display" -window "$stats" "$out"
echo "$out"
