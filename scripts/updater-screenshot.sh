#!/usr/bin/env bash
# Takes docs/updater.png: the updater window in the middle of a real download
# from the reference service (a 30 MB signed release sent at 2 MB/s), on Xvfb.
set -euo pipefail
source "$(dirname "$0")/lib/display-session.sh"
out="${1:-$root/docs/updater.png}"

make_release 1.42
start_service --announce-version 1.42 --release "$dir/lanxing-1.42" --release-rate 2000000
url="$base/release/lanxing-1.42"
start_display 640x400

start_updater "$url"
sleep 6
import -display "$display" -window root "$dir/screen.png"
convert "$dir/screen.png" -trim +repage "$out"
echo "$out"
