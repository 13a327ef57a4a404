#!/usr/bin/env bash
# Takes docs/updater.png: the updater window in the middle of a real download
# from the reference service (a 30 MB signed release sent at 2 MB/s), on Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$root/docs/updater.png}"
"$root/scripts/install-deps.sh" screenshot

dir=$(mktemp -d)
pids=()
cleanup() {
  # The updater first, then the display it draws on, then the service.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

head -c 30000000 /dev/urandom >"$dir/lanxing-1.42"
key=$("$build/server/lanxing-sign" keygen --out "$dir/key.pem")
"$build/server/lanxing-sign" sign --key "$dir/key.pem" "$dir/lanxing-1.42" >/dev/null
"$build/server/lanxing-service" --port 0 --db "$dir/service.db" --announce-version 1.42 \
  --release "$dir/lanxing-1.42" --release-rate 2000000 >"$dir/out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q listening "$dir/out" && break; sleep 0.1; done
url="$(sed -n 's/^listening on //p' "$dir/out")/release/lanxing-1.42"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 640x400x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir "$dir/program"
cp "$build/updater/lanxing-updater" "$dir/program/更新器"
printf 'old' >"$dir/program/lanxing"
(cd "$dir/program" && DISPLAY="$display" QT_QPA_PLATFORM=xcb LANXING_UPDATE_PUBLIC_KEY="$key" \
  ./更新器 "澜星幸运飞艇冠军平刷五码" 1.41 1.42 "$url" lanxing) &
pids+=($!)
sleep 6
import -display "$display" -window root "$dir/screen.png"
convert "$dir/screen.png" -trim +repage "$out"
echo "$out"
