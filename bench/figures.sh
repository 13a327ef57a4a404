#!/usr/bin/env bash
# The benchmark figures of one `make bench` run, gathered in one list and
# printed as a table at its end. Each benchmark script adds its rows as it
# measures them:
#   bench/figures.sh BUILD reset                              empties the list
#   bench/figures.sh BUILD add FIGURE VALUE ANCHOR RATIO GOAL adds a row
#   bench/figures.sh BUILD engine CSV                         the replay row, from engine_bench's CSV output
#   bench/figures.sh BUILD catch-up OUTPUT                    the catch-up rows, from catch_up_bench's output
#   bench/figures.sh BUILD table                              prints the table
# ANCHOR is what the figure is compared with, measured in the same run ("-"
# when there is none); RATIO is the figure against it; GOAL is "<= N" or
# ">= N", compared with the ratio, or with the value's leading number when
# the ratio is "-". A row is kept as one line of BUILD/bench/figures.txt,
# its fields separated by "|".
set -euo pipefail
build="${1:?usage: bench/figures.sh BUILD reset|add|engine|catch-up|table ...}"
command="${2:?usage: bench/figures.sh BUILD reset|add|engine|catch-up|table ...}"
list="$build/bench/figures.txt"
mkdir -p "$build/bench"

case "$command" in
reset)
  : >"$list"
  ;;
add)
  [ $# -eq 7 ] || { echo "usage: bench/figures.sh BUILD add FIGURE VALUE ANCHOR RATIO GOAL" >&2; exit 2; }
  for field in "${@:3}"; do
    case "$field" in *"|"*) echo "a field holds \"|\": $field" >&2; exit 2 ;; esac
  done
  printf '%s|%s|%s|%s|%s\n' "$3" "$4" "$5" "$6" "$7" >>"$list"
  ;;
engine)
  # BM_ReplayHistory/100000: the median of the repetitions where there are
  # some, otherwise the single run; items are draws.
  csv="${3:?usage: bench/figures.sh BUILD engine CSV}"
  rate=$(awk -F, '
    $1 == "\"BM_ReplayHistory/100000_median\"" { median = $7 }
    $1 == "\"BM_ReplayHistory/100000\"" && single == "" { single = $7 }
    END { rate = median != "" ? median : single; if (rate != "") printf "%.2f", rate / 1e6 }' "$csv")
  [ -n "$rate" ] || { echo "no BM_ReplayHistory/100000 in $csv" >&2; exit 1; }
  "$0" "$build" add "engine replay (100,000 draws)" "$rate M draws/s" "-" "-" ">= 5"
  ;;
catch-up)
  output="${3:?usage: bench/figures.sh BUILD catch-up OUTPUT}"
  misjudged=$(awk '/^sloppy start-up answer/ {
      for (i = 1; i <= NF; ++i) if ($i == "judged" || ($i == "closed" && $(i + 1) == "by")) sum += $(i - 1)
      found = 1 }
    END { if (found) print sum + 0 }' "$output")
  cpu=$(awk '/^10000 draws behind/ { for (i = 1; i <= NF; ++i) if ($i == "ms") print $(i - 1) }' "$output")
  [ -n "$misjudged" ] && [ -n "$cpu" ] || { echo "no catch-up figures in $output" >&2; exit 1; }
  "$0" "$build" add "sloppy start-up answer: lines misjudged" "$misjudged" "-" "-" "<= 0"
  "$0" "$build" add "catch-up from 10,000 draws behind" "$cpu ms CPU" "-" "-" "-"
  ;;
table)
  [ -s "$list" ] || { echo "no benchmark figures in $list" >&2; exit 1; }
  echo
  echo "== benchmark figures (anchors measured in the same run)"
  awk -F'|' '
    # The leading number of a text ("1.26", "2.7 M draws/s"), or "" when it has none.
    function number(text) { return match(text, /^[0-9]+(\.[0-9]+)?/) ? substr(text, RSTART, RLENGTH) + 0 : "" }
    function met(goal, ratio, value,    measured, op, target) {
      measured = ratio != "-" ? number(ratio) : number(value)
      split(goal, part, " "); op = part[1]; target = part[2] + 0
      if (measured == "" || (op != "<=" && op != ">=")) return "-"
      return (op == "<=" ? measured <= target : measured >= target) ? "yes" : "NO"
    }
    { rows[NR] = $0; for (i = 1; i <= 5; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
    END {
      split("figure|value|anchor|ratio|goal", head, "|")
      for (i = 1; i <= 5; ++i) if (length(head[i]) > width[i]) width[i] = length(head[i])
      line = sprintf("%-" width[1] "s  %-" width[2] "s  %-" width[3] "s  %-" width[4] "s  %-" width[5] "s  %s",
                     head[1], head[2], head[3], head[4], head[5], "met")
      print line
      for (r = 1; r <= NR; ++r)
        printf "%-" width[1] "s  %-" width[2] "s  %-" width[3] "s  %-" width[4] "s  %-" width[5] "s  %s\n",
               cell[r, 1], cell[r, 2], cell[r, 3], cell[r, 4], cell[r, 5], met(cell[r, 5], cell[r, 4], cell[r, 2])
    }' "$list"
  ;;
*)
  echo "unknown command $command (reset, add, engine, catch-up, table)" >&2
  exit 2
  ;;
esac
