#!/usr/bin/env bash
# The updater downloading a 50 MB release from the reference service over
# loopback, against curl fetching the same file in the same run, both to
# /dev/null and to a file in the folder the updater writes to (RUNS runs
# each, interleaved; medians), and the longest GUI-thread pause while it
# downloads beside what the machine itself adds. Offscreen platform. The
# download figure goes to the list that bench/figures.sh prints.
set -euo pipefail
build="${1:-build}"
runs="${RUNS:-5}"
size=$((50 * 1000 * 1000))
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
dir=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }; rm -rf "$dir"' EXIT

head -c "$size" /dev/urandom >"$dir/release"
export LANXING_UPDATE_PUBLIC_KEY=$("$build/server/lanxing-sign" keygen --out "$dir/key.pem")
"$build/server/lanxing-sign" sign --key "$dir/key.pem" --version 1.42 "$dir/release" >/dev/null
"$build/server/lanxing-service" --port 0 --db "$dir/service.db" --release "$dir/release" >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q listening "$dir/out" && break; sleep 0.1; done
url="$(sed -n 's/^listening on //p' "$dir/out")/release/release"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mkdir -p "$dir/program"
for i in $(seq "$runs"); do
  curl -s -o /dev/null -w '%{time_total}\n' "$url" | awk '{printf "%d\n", $1 * 1000}' >>"$dir/curl"
  curl -s -o "$dir/program/curl-copy" -w '%{time_total}\n' "$url" | awk '{printf "%d\n", $1 * 1000}' >>"$dir/curl-file"
  rm -f "$dir/program/curl-copy"
  printf 'old' >"$dir/program/lanxing"
  "$build/bench/updater_bench" "$url" "$dir/program" "$size" >>"$dir/updater"
done
curl_ms=$(median <"$dir/curl")
curl_file_ms=$(median <"$dir/curl-file")
updater_ms=$(awk '{print $3}' "$dir/updater" | median)
end_ms=$(awk '{print $6}' "$dir/updater" | median)
gap_ms=$(awk '{print $9}' "$dir/updater" | sort -n | tail -1)
machine_ms=$(awk '{print $12}' "$dir/updater" | sort -n | tail -1)
percent() { awk -v c="$1" -v u="$updater_ms" 'BEGIN {printf "%d", 100 * c / u}'; }
echo "50 MB release over loopback: updater ${updater_ms} ms to the last byte on disk;" \
  "curl -o /dev/null ${curl_ms} ms (updater at $(percent "$curl_ms") % of its speed, goal >= 80 %);" \
  "curl -o FILE ${curl_file_ms} ms (updater at $(percent "$curl_file_ms") %)"
echo "file checked against the signed manifest and in place after ${end_ms} ms"
echo "longest GUI-thread pause while downloading ${gap_ms} ms; a thread that only sleeps overslept by up to ${machine_ms} ms in the same runs"
# The ratio is the updater's speed against curl's (curl's time over its own).
"$(dirname "$0")/figures.sh" "$build" add "updater download, 50 MB" "$updater_ms ms" "$curl_ms ms curl -o /dev/null" \
  "$(awk -v c="$curl_ms" -v u="$updater_ms" 'BEGIN {printf "%.2f", c / u}')" ">= 0.8"
