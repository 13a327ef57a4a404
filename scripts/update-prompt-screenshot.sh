#!/usr/bin/env bash
# Takes docs/update-prompt.png: the question a user sees when the service
# announces a newer version, with Qt's Chinese button texts, on Xvfb under a
# window manager.
set -euo pipefail
source "$(dirname "$0")/lib/display-session.sh"
out="${1:-$root/docs/update-prompt.png}"

start_service --announce-version 9.99
start_display 1024x768 openbox
# A copy of the program in a writable folder of its own, so that it may
# update itself and asks.
cp "$build/app/lanxing" "$dir/lanxing"
(cd "$dir" && DISPLAY="$display" QT_QPA_PLATFORM=xcb ./lanxing --init-url "$base/appinit.php" \
  --fallback-url "$base/") &
pids+=($!)
window=$(wait_for_window "澜星幸运飞艇冠军平刷五码")
sleep 1
import -display "$display" -window "$window" -frame "$out"
echo "$out"
