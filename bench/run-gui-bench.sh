#!/usr/bin/env bash
# The window against a bare Qt program with the same widgets, measured in
# one run: start-up to the first plan shown and peak memory (medians of
# RUNS runs each), then the longest GUI-thread pause while the service
# answers every request 2 s late, the time from closing the window to the
# end of the process (with nothing under way, with a call in flight, while
# the start-up page is being fetched), and the longest GUI-thread pause while the worst start-up page
# that the page limits let through is shown and scrolled (each kind of worst
# page RUNS times, median and maximum). Uses the offscreen platform. With
# "startup" as the second argument only the start-up and memory figures are
# measured. The start-up and memory figures go to the list that
# bench/figures.sh prints.
set -euo pipefail
build="${1:-build}"
part="${2:-all}"
runs="${RUNS:-7}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
"$build/server/lanxing-service" --port 0 --db "$dir/service.db" --admin >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q listening "$dir/out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$dir/out")

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for i in $(seq "$runs"); do
  "$build/bench/gui_bench" bare >>"$dir/bare"
  "$build/bench/gui_bench" full "$base" >>"$dir/full"
done
bare_ms=$(awk '{print $2}' "$dir/bare" | median); bare_kib=$(awk '{print $4}' "$dir/bare" | median)
full_ms=$(awk '{print $2}' "$dir/full" | median); full_kib=$(awk '{print $4}' "$dir/full" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "start-up to first plan: program ${full_ms} ms, bare window ${bare_ms} ms, ratio $(ratio "$full_ms" "$bare_ms") (goal <= 1.15)"
echo "peak memory: program ${full_kib} KiB, bare window ${bare_kib} KiB, ratio $(ratio "$full_kib" "$bare_kib") (goal <= 1.3)"
"$(dirname "$0")/figures.sh" "$build" add "GUI start-up to first plan" "$full_ms ms" "$bare_ms ms bare window" \
  "$(ratio "$full_ms" "$bare_ms")" "<= 1.15"
"$(dirname "$0")/figures.sh" "$build" add "GUI peak memory" "$full_kib KiB" "$bare_kib KiB bare window" \
  "$(ratio "$full_kib" "$bare_kib")" "<= 1.3"
[ "$part" = startup ] && exit 0

# The service wrote its admin token beside the database.
curl_fault() { exec 3<>"/dev/tcp/127.0.0.1/${base##*:}"; printf 'POST /admin/fault HTTP/1.1\r\nHost: x\r\nX-Admin-Token: %s\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' "$(cat "$dir/service.db.admin-token")" "${#1}" "$1" >&3; cat <&3 >/dev/null; exec 3<&-; }
curl_fault "mode=slow&delay=2000"
"$build/bench/gui_bench" pause "$base" | awk '{print "service answering 2 s late: start-up took " $2 " ms; longest GUI-thread pause " $7 " ms (goal < 50); a thread that only sleeps overslept by up to " $10 " ms in the same time"}'
curl_fault "mode=none"
# Closing in each state: nothing under way, a call waiting for a service
# 15 s late, the start-up page being fetched from a server that never
# answers. The process's end is timed from the close it reports.
declare -A what=([idle]="with nothing under way" [call]="with a call in flight (service 15 s late)"
                 [page]="while the start-up page is being fetched (its server never answers)")
for state in idle call page; do
  "$build/bench/gui_bench" close "$base" "$(cat "$dir/service.db.admin-token")" "$state" >"$dir/close"
  ended=$(date +%s%3N)
  awk -v ended="$ended" -v what="${what[$state]}" '{print "closing " what ": objects gone " $2 " ms after the close, process ended " ended - $5 " ms after it (goal <= 500)"}' "$dir/close"
  curl_fault "mode=none"
done

# The start-up page: the worst page of each kind that passes the limits.
worst=0
for kind in paragraphs text table nested divs mended images scaled; do
  : >"$dir/page"
  for i in $(seq "$runs"); do "$build/bench/gui_bench" page "$kind" >>"$dir/page"; done
  gap=$(awk '{print $13}' "$dir/page" | median)
  most=$(awk '{print $13}' "$dir/page" | sort -n | tail -1)
  machine=$(awk '{print $16}' "$dir/page" | sort -n | tail -1)
  awk -v gap="$gap" -v most="$most" -v machine="$machine" 'NR == 1 {print "start-up page, worst " $2 " page within the limits (" $3 " bytes, " $5 " characters): longest GUI-thread pause " gap " ms median, " most " ms at most (goal < 100); shown " $8 " ms after the load; peak memory " $10 " KiB; a thread that only sleeps overslept by up to " machine " ms"}' "$dir/page"
  if [ "$gap" -gt "$worst" ]; then worst=$gap; fi
done
echo "start-up page: the worst page within the limits kept the GUI thread for ${worst} ms (median of ${runs} runs; goal < 100)"
