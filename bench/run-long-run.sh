#!/usr/bin/env bash
# The console front end against a reference service that draws every 2 s,
# for 10 minutes (DURATION seconds): resident memory at the start, half-way
# and at the end, the bytes it grew by per draw kept, the CPU it used, and a
# check of the last plan text against the draws it showed.
#   bench/run-long-run.sh [build folder]      DURATION=600 INTERVAL=2 SAMPLE=30
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
duration="${DURATION:-600}"
interval="${INTERVAL:-2}"
sample="${SAMPLE:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
dir=$(mktemp -d)
service_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -INT "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

"$build/server/lanxing-service" --port 0 --db "$dir/service.db" --interval "$interval" >"$dir/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 50); do grep -q listening "$dir/service.out" && break; sleep 0.1; done
url="$(sed -n 's/^listening on //p' "$dir/service.out")"

mkdir "$dir/program"
(cd "$dir/program" && exec "$build/app/lanxing" --console --init-url "$url/appinit.php" --fallback-url "$url/") \
  >"$dir/console.txt" 2>"$dir/console.err" &
program_pid=$!

clock_ticks=$(getconf CLK_TCK)
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$program_pid/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat"; }
shown_draws() { grep -c '^当前期号：' "$dir/console.txt" || true; }

# Start-up over: the first plan is on screen.
for _ in $(seq 300); do grep -q '^当前计划统计' "$dir/console.txt" && break; sleep 0.1; done
sleep 1
start_rss=$(rss_kib); start_cpu=$(cpu_ticks); start_draws=$(shown_draws); start_time=$(date +%s.%N)
echo "second  RSS KiB  draws shown  CPU % of a core over the last ${sample} s"
printf '%6d  %7d  %11d\n' 0 "$start_rss" "$start_draws"
elapsed=0; last_cpu=$start_cpu; max_cpu_share=0; half_rss=""
while [ "$elapsed" -lt "$duration" ]; do
  sleep "$sample"
  elapsed=$((elapsed + sample))
  kill -0 "$program_pid" 2>/dev/null || { cat "$dir/console.err" >&2; echo "the program ended early" >&2; exit 1; }
  rss=$(rss_kib); cpu=$(cpu_ticks)
  share=$(awk -v d=$((cpu - last_cpu)) -v t="$clock_ticks" -v s="$sample" 'BEGIN {printf "%.2f", 100 * d / t / s}')
  max_cpu_share=$(awk -v a="$max_cpu_share" -v b="$share" 'BEGIN {print (b > a) ? b : a}')
  last_cpu=$cpu
  printf '%6d  %7d  %11d  %6s\n' "$elapsed" "$rss" "$(shown_draws)" "$share"
  [ "$elapsed" -ge $((duration / 2)) ] && [ -z "$half_rss" ] && half_rss=$rss
done
end_rss=$(rss_kib); end_cpu=$(cpu_ticks); end_draws=$(shown_draws); end_time=$(date +%s.%N)

kill -INT "$program_pid"
wait "$program_pid" || true
program_pid=""

awk -v r0="$start_rss" -v r5="$half_rss" -v r10="$end_rss" -v d0="$start_draws" -v d1="$end_draws" \
    -v c0="$start_cpu" -v c1="$end_cpu" -v t="$clock_ticks" -v s0="$start_time" -v s1="$end_time" \
    -v peak="$max_cpu_share" 'BEGIN {
  kept = d1 - d0
  printf "RSS: start %d KiB, half-way %d KiB, end %d KiB\n", r0, r5, r10
  printf "draws kept since the start: %d; growth %d KiB, %.0f bytes per kept draw\n", kept, r10 - r0, kept ? (r10 - r0) * 1024 / kept : 0
  printf "CPU: %.3f %% of a core on average (highest %s %% in a %s-s sample)\n", 100 * (c1 - c0) / t / (s1 - s0), peak, "'"$sample"'"
}'
python3 "$here/long_run_check.py" "$dir/console.txt"
