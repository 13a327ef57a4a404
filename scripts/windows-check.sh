#!/usr/bin/env bash
# The Windows check that this Linux machine allows. First the parts without Qt,
# libcurl, SQLite and OpenSSL (common, plans, engine, the backtest and the
# updater hand-over) cross-compiled for 64-bit Windows with MinGW-w64, their
# GoogleTest suites run under Wine, then the programs themselves:
#   - the backtest gives byte for byte the output of the Linux build for the
#     same history (GBK, MD5 through CNG, CR LF output, UTF-8 arguments), and
#     runs on the real tick count;
#   - the hand-over to the updater (CreateProcessW) delivers every argument
#     as it was given;
#   - a window program's output reaches a file it is redirected to, and the
#     console it was started from, in UTF-8.
# Then the whole program, its packages and its self-update:
# scripts/windows-program-check.sh (which runs scripts/windows-update-check.sh).
# Everything lands in build-windows/ (the Wine prefix too).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-windows"
jobs=${JOBS:-2}

# The Linux build to compare with needs the usual packages too.
"$root/scripts/install-deps.sh"
"$root/scripts/install-deps.sh" windows

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
toolchain="$root/cmake/mingw-w64.cmake"
prefix="$out/prefix"
mkdir -p "$out"

# The Wine prefix: its first start takes a while, so it is made once, here.
"$root/scripts/lib/wine-prefix.sh" "$wine" "$wineserver"

# GoogleTest built for the target from Debian's sources; CLI11 is headers only.
if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$out/googletest" -j"$jobs"
  cmake --install "$out/googletest" >/dev/null
fi
mkdir -p "$prefix/include" "$prefix/share/cmake/CLI11"
ln -sfn /usr/include/CLI "$prefix/include/CLI"
cp /usr/share/cmake/CLI11/*.cmake "$prefix/share/cmake/CLI11/"

echo "== Cross build (MinGW-w64)"
if [ ! -f "$out/core/build.ninja" ]; then
  cmake -S "$root" -B "$out/core" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DLANXING_CORE_ONLY=ON -DGTest_DIR="$prefix/lib/cmake/GTest" -DCLI11_DIR="$prefix/share/cmake/CLI11"
fi
cmake --build "$out/core" -j"$jobs"

echo "== The Linux backtest, to compare with"
if [ ! -f "$out/linux/build.ninja" ]; then
  cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLANXING_BUILD_TESTS=OFF -DLANXING_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$out/linux" -j"$jobs" --target lanxing-backtest

echo "== Test suites under Wine"
ctest --test-dir "$out/core" -j"$jobs" --output-on-failure

echo "== Programs under Wine"
source "$root/scripts/lib/named-checks.sh"

runs="$out/runs"
rm -rf "$runs"
history_dir="$runs/历史 数据"
mkdir -p "$history_dir"
history="$history_dir/history.txt"
# 300 draws, newest first: each an order of 01 to 10 and a non-zero seed.
awk 'BEGIN {
  srand(20261213)
  for (i = 0; i < 300; i++) {
    for (k = 1; k <= 10; k++) n[k] = k
    for (k = 10; k > 1; k--) { j = int(rand() * k) + 1; t = n[k]; n[k] = n[j]; n[j] = t }
    s = sprintf("%02d", n[1])
    for (k = 2; k <= 10; k++) s = s sprintf(",%02d", n[k])
    printf "1|+|%.0f|+|2026-12-13 12:00:00|+|%s|+|%.0f\n", 20261213300 - i, s, int(rand() * 2147483646) + 1
  }
}' >"$history"

backtest_linux="$out/linux/backtest/lanxing-backtest"
backtest_windows="$out/core/backtest/lanxing-backtest.exe"

same_backtest() { # same_backtest ARGS...: equal output and status on both systems
  local linux windows linux_status=0 windows_status=0
  linux=$("$backtest_linux" "$@" | od -An -tx1) || linux_status=$?
  windows=$("$wine" "$backtest_windows" "$@" | od -An -tx1) || windows_status=$?
  [ "$linux_status" -eq 0 ] && [ "$windows_status" -eq 0 ] && [ -n "$linux" ] && [ "$linux" = "$windows" ]
}
check "backtest plan text as on Linux" same_backtest "$history" --tick 12345 --periods 1
check "backtest plan by a Chinese name as on Linux" same_backtest "$history" --plan 冠军单双 --tick 1
check "backtest report as on Linux" same_backtest "$history" --report --tick 7 --records 0
check "backtest all plans as CSV as on Linux" same_backtest "$history" --all-plans --csv --records 0 --tick 9

live_tick() { # the newest draw applied with the system's own tick count
  "$wine" "$backtest_windows" "$history" --periods 1 >"$runs/live.txt" \
    && grep -q '当前计划统计：总计51期' "$runs/live.txt" \
    && grep -q $'\r$' "$runs/live.txt" && ! grep -q $'\r\r' "$runs/live.txt"
}
check "backtest on the real tick count, CR LF kept" live_tick

handover() { # exec_probe hands over to started_marker, which writes what it got
  local dir="$runs/hand-over"
  mkdir -p "$dir"
  local arguments=(澜星幸运飞艇冠军平刷五码 1.41 '1.5 "beta" --x' 'http://h/a b" c\" d\\' '' 'name with spaces.exe')
  (cd "$dir" && "$wine" "$out/core/tests/exec_probe.exe" "Z:$out/core/tests/started_marker.exe" "${arguments[@]}") \
    || return 1
  for _ in $(seq 100); do [ -s "$dir/started.txt" ] && break; sleep 0.1; done
  "$wineserver" -w
  cmp -s "$dir/started.txt" <(printf '%s\0' "${arguments[@]}")
}
check "hand-over delivers every argument as given" handover

probe="$out/core/tests/console_probe.exe"
console_redirected() { # a window program's output goes where it is redirected
  "$wine" "$probe" >"$runs/probe.out" 2>"$runs/probe.err" \
    && tr -d '\r' <"$runs/probe.out" | grep -qx 'console_probe: 标准输出' \
    && tr -d '\r' <"$runs/probe.err" | grep -qx 'console_probe: 标准错误'
}
check "window program output redirected to files" console_redirected

console_shown() { # started by cmd in a console (a pseudo-terminal), its text shows there as UTF-8
  local screen
  screen=$(cd "$out/core/tests" && TERM=dumb script -qec "$wine cmd /c console_probe.exe" /dev/null </dev/null \
    | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g')
  [[ "$screen" == *标准输出* ]] && [[ "$screen" == *标准错误* ]]
}
check "window program output shown in the console it was started from" console_shown

"$wineserver" -w
echo "programs under Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

# The whole program, with Qt, libcurl, OpenSSL and SQLite, and its packages.
"$root/scripts/windows-program-check.sh"
