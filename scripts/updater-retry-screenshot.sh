#!/usr/bin/env bash
# Takes docs/updater-retry.png: the question the updater asks when a download
# has not moved for a minute (the release server went away mid-download),
# with Qt's Chinese button texts, on Xvfb. Takes a little over a minute.
set -euo pipefail
source "$(dirname "$0")/lib/display-session.sh"
out="${1:-$root/docs/updater-retry.png}"

make_release 1.42
start_service --announce-version 1.42 --release "$dir/lanxing-1.42" --release-rate 2000000
service_pid=${pids[-1]}
url="$base/release/lanxing-1.42"
start_display 800x500 openbox

start_updater "$url"
sleep 4
kill "$service_pid" # the release server goes away in the middle of the download
sleep 66
import -display "$display" -window root "$dir/screen.png"
convert "$dir/screen.png" -trim +repage "$out"
echo "$out"
