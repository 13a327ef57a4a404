#!/usr/bin/env bash
# The whole program built for Windows x64 (the `windows` preset, against the
# Qt, curl, OpenSSL, SQLite and cpp-httplib of scripts/windows-toolchain.sh),
# packaged, and run under Wine: its unit tests that need no POSIX and no Qt
# Test (those of the parts without Qt, the service client's, the shell's, the
# update check's, the service's protocol, storage and socket calls), then against the reference service, the Linux one and the
# Windows one (lanxing-service.exe under Wine) with the same draws:
#   - `lanxing.exe --print-plan` prints byte for byte what the Linux program
#     prints against the Linux service, with CR LF for LF (Windows text), with
#     公式期数 1 and 3 read from a GBK 配置.ini, from the build folder and from
#     the unpacked ZIP;
#   - the Windows service refuses a second one on its database, and stops on
#     Ctrl+C with its database closed;
#   - the window starts on a private Xvfb display and shows its first plan;
#     a screenshot of it lands in build-windows/runs/window.png;
#   - the installer installs silently (per user, Start-menu shortcut, an
#     entry in the Apps list), the installed program prints a plan, and the
#     uninstaller removes every file the installer put there.
# Then self-update end to end: scripts/windows-update-check.sh.
# Called by scripts/windows-check.sh, which made the Wine prefix; on its own
# it makes one too. Everything lands in build-windows/.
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
"$root/scripts/lib/wine-prefix.sh" "$wine" "$wineserver"

echo "== Qt, curl, OpenSSL, SQLite and cpp-httplib for Windows"
"$root/scripts/windows-toolchain.sh"

echo "== The program for Windows (MinGW-w64), with its unit tests"
# GoogleTest for Windows comes from the first part of scripts/windows-check.sh.
tests=(-DLANXING_BUILD_TESTS=OFF)
[ -f "$out/prefix/lib/cmake/GTest/GTestConfig.cmake" ] \
  && tests=(-DLANXING_BUILD_TESTS=ON -DGTest_DIR="$out/prefix/lib/cmake/GTest")
(cd "$root" && cmake --preset windows "${tests[@]}" >/dev/null)
cmake --build "$out/app" -j"$jobs"
if [ "${tests[0]}" = -DLANXING_BUILD_TESTS=ON ]; then
  echo "== Unit tests of the whole program under Wine"
  if ! ctest --test-dir "$out/app" -j"$jobs" --output-on-failure >"$out/app/ctest.log" 2>&1; then
    tail -n 60 "$out/app/ctest.log"
    exit 1
  fi
  grep -E "tests passed|\(Skipped\)" "$out/app/ctest.log"
fi
cmake --build "$out/app" --target windows_packages | grep -E '^-- (Made|DLLs)' || true
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/app/CMakeCache.txt")
zip="$out/packages/lanxing-$version-windows-x86_64.zip"
setup="$out/packages/lanxing-$version-setup.exe"
[ -f "$zip" ] && [ -f "$setup" ] || { echo "the packages were not made" >&2; exit 1; }

echo "== The Linux program and service, to compare with"
if [ ! -f "$out/linux/build.ninja" ]; then
  cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLANXING_BUILD_TESTS=OFF -DLANXING_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$out/linux" -j"$jobs" --target lanxing lanxing-service lanxing-sign

source "$root/scripts/lib/named-checks.sh"

runs="$out/runs/program"
rm -rf "$runs"
mkdir -p "$runs"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  "$wineserver" -k 2>/dev/null || true
}
trap cleanup EXIT

# The programs run from the unpacked ZIP: the build folder has no DLLs beside them.
folder="$runs/portable/lanxing-$version-windows-x86_64"
mkdir -p "$runs/portable"
(cd "$runs/portable" && cmake -E tar xf "$zip")
program="$folder/lanxing.exe"

# The services draw once an hour, so that every program sees the same draws;
# both start from the draws one service made and stored (a database copied
# after that service stopped), the Windows one reading what Linux wrote.
"$out/linux/server/lanxing-service" --port 0 --db "$runs/seed.db" --interval 3600 >"$runs/seed.out" 2>&1 &
seeding=$!
for _ in $(seq 100); do grep -q listening "$runs/seed.out" && break; sleep 0.1; done
kill "$seeding"
wait "$seeding" || { cat "$runs/seed.out" >&2; echo "the service did not make the draws" >&2; exit 1; }
mkdir -p "$runs/linux-service" "$runs/windows-service"
cp "$runs/seed.db" "$runs/linux-service/service.db"
cp "$runs/seed.db" "$runs/windows-service/service.db"

"$out/linux/server/lanxing-service" --port 0 --db "$runs/linux-service/service.db" --interval 3600 \
  >"$runs/linux-service/out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$runs/linux-service/out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$runs/linux-service/out")
[ -n "$base" ] || { cat "$runs/linux-service/out" >&2; echo "the service did not start" >&2; exit 1; }
endpoints=(--init-url "$base/appinit.php" --fallback-url "$base/")

# The Windows service, started in its folder (the database beside it there).
(cd "$runs/windows-service" && exec "$wine" "$folder/lanxing-service.exe" --port 0 --db service.db --interval 3600) \
  >"$runs/windows-service/out" 2>"$runs/windows-service/err" &
windows_service=$!
pids+=($windows_service)
for _ in $(seq 300); do grep -q listening "$runs/windows-service/out" && break; sleep 0.1; done
windows_base=$(tr -d '\r' <"$runs/windows-service/out" | sed -n 's/^listening on //p')
[ -n "$windows_base" ] || { cat "$runs/windows-service/err" >&2; echo "the Windows service did not start" >&2; exit 1; }
windows_endpoints=(--init-url "$windows_base/appinit.php" --fallback-url "$windows_base/")
newest() { curl -sS --max-time 10 "$1/newphase"; }

# The same tick count on both systems: a forecast that starts at the newest
# draw is seeded with it.
export LANXING_FIXED_TICK=20261213

settings() { # settings DIR PERIODS: a GBK 配置.ini with that 公式期数
  mkdir -p "$1"
  printf '[澜星幸运飞艇冠军平刷五码]\r\n公式期数=%s\r\n' "$2" | iconv -f UTF-8 -t GBK >"$1/配置.ini"
}

# The Linux program's plan, from DIR, in OUT; OUT.crlf holds the same with
# CR LF line ends, as a Windows program writes text (the C run time's text
# mode): the bytes the Windows program must print.
linux_plan() { # linux_plan DIR OUT
  (cd "$1" && "$out/linux/app/lanxing" --print-plan "${endpoints[@]}" >"$2") && sed 's/$/\r/' "$2" >"$2.crlf"
}
windows_plan() { # windows_plan EXE DIR OUT [ENDPOINT ARGUMENTS]: against the Linux service by default
  local exe=$1 dir=$2 plan=$3
  shift 3
  [ $# -gt 0 ] || set -- "${endpoints[@]}"
  (cd "$dir" && "$wine" "$exe" --print-plan "$@" >"$plan" 2>"$plan.err")
}

same_plan() { # same_plan PERIODS: Windows prints what Linux prints, before and after
  local d="$runs/plan-$1"
  settings "$d/linux" "$1"
  settings "$d/windows" "$1"
  linux_plan "$d/linux" "$d/linux.txt" || return 1
  windows_plan "$program" "$d/windows" "$d/windows.txt" || { cat "$d/windows.txt.err"; return 1; }
  linux_plan "$d/linux" "$d/linux-after.txt" || return 1
  # A draw between the runs would change the plan: that is not a difference.
  cmp -s "$d/linux.txt" "$d/linux-after.txt" || { echo "the service drew in between: run again" >&2; return 1; }
  grep -q '冠军5胆1期' "$d/linux.txt" && cmp "$d/linux.txt.crlf" "$d/windows.txt"
}
check "print-plan as on Linux, 公式期数=1 from a GBK 配置.ini" same_plan 1
check "print-plan as on Linux, 公式期数=3 from a GBK 配置.ini" same_plan 3
check "the two settings give different plans" \
  bash -c '! cmp -s "$1/plan-1/windows.txt" "$1/plan-3/windows.txt"' _ "$runs"

# The Windows service: the same draws, the same plans from it.
same_draws() {
  local linux windows
  linux=$(newest "$base") && windows=$(newest "$windows_base") || return 1
  [ -n "$linux" ] && [ "$linux" = "$windows" ] \
    || { echo "newest draw: Linux service '$linux', Windows service '$windows'" >&2; return 1; }
}
check "the Windows service serves the draws of the database the Linux one wrote" same_draws
same_plan_windows_service() { # PERIODS: against the Windows service, what Linux prints against Linux's
  local d="$runs/plan-$1"
  windows_plan "$program" "$d/windows" "$d/windows-service.txt" "${windows_endpoints[@]}" \
    || { cat "$d/windows-service.txt.err"; return 1; }
  # A draw in between would change the plan: that is not a difference.
  same_draws || { echo "a service drew in between: run again" >&2; return 1; }
  cmp "$d/linux.txt.crlf" "$d/windows-service.txt"
}
check "print-plan against the Windows service as on Linux, 公式期数=1" same_plan_windows_service 1
check "print-plan against the Windows service as on Linux, 公式期数=3" same_plan_windows_service 3

# One service for a database: a second one on the same file is refused
# (SQLite's lock, LockFileEx on Windows) while the first goes on.
second_service_refused() {
  local d="$runs/windows-service"
  local status=0
  (cd "$d" && "$wine" "$folder/lanxing-service.exe" --port 0 --db service.db >"$d/second.out" 2>"$d/second.err") \
    || status=$?
  [ "$status" -eq 1 ] || { echo "the second service exited with $status" >&2; return 1; }
  grep -q "in use by another program" "$d/second.err" || { cat "$d/second.err" >&2; return 1; }
  same_draws
}
check "the Windows service refuses a second one on its database" second_service_refused

# Ctrl+C: Wine hands SIGINT to the program as CTRL_C_EVENT. The service's
# own handler stops it and closes the database, which folds the write-ahead
# log back into it (Windows' default handler would end the program at once
# with STATUS_CONTROL_C_EXIT, leaving the log).
stops_on_ctrl_c() {
  local d="$runs/windows-service"
  [ -f "$d/service.db-wal" ] || { echo "no write-ahead log while the service runs" >&2; return 1; }
  kill -INT "$windows_service"
  local status=0
  wait "$windows_service" || status=$?
  [ "$status" -eq 0 ] || { echo "the service exited with $status" >&2; cat "$d/err" >&2; return 1; }
  [ ! -e "$d/service.db-wal" ] || { echo "the database was not closed" >&2; return 1; }
}
check "the Windows service stops on Ctrl+C, its database closed" stops_on_ctrl_c

portable() { # the unpacked folder reads the settings beside the program
  settings "$folder" 3
  windows_plan "$program" "$folder" "$runs/portable/plan.txt" || { cat "$runs/portable/plan.txt.err"; return 1; }
  cmp "$runs/plan-3/linux.txt.crlf" "$runs/portable/plan.txt"
}
check "the unpacked ZIP, started in its folder, reads 配置.ini there" portable

# What Explorer shows: the programs and the installer carry the product name
# and the version in their version resources, the programs the icon too.
check "the programs and the installer carry version, product name and icon" \
  python3 "$root/scripts/lib/version-resources.py" "$version" 澜星幸运飞艇冠军平刷五码 \
  "$root/packaging/icons/lanxing-256.png" "$folder/lanxing.exe" "$folder/lanxing-backtest.exe" \
  "$folder/lanxing-sign.exe" "$folder/lanxing-service.exe" --no-icon "$setup"

# The window, on a private display: the first plan shows in it.
window_shows() {
  local d="$runs/window"
  # A Wine session started without a display gives its later windows none:
  # this one starts afresh, on the display.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w
  settings "$d" 1
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$d/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$d/display" ] && break; sleep 0.1; done
  local display=":$(head -n1 "$d/display")"
  local started
  started=$(date +%s%N)
  (cd "$d" && DISPLAY="$display" exec "$wine" "$program" "${endpoints[@]}") >"$d/out" 2>&1 &
  local pid=$!
  pids+=($pid)
  # The main window is the big one with the program's name.
  local window="" geometry=""
  for _ in $(seq 300); do
    window=$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null \
      | awk '/"澜星幸运飞艇冠军平刷五码"/ && / [0-9]+x[0-9]+\+/ { split($0, a, " "); for (i in a) if (a[i] ~ /^[0-9]+x[0-9]+\+/) { split(a[i], s, "x"); if (s[1] + 0 >= 500) { print $1; exit } } }')
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no main window appeared" >&2; return 1; }
  echo "       main window after $(( ($(date +%s%N) - started) / 1000000 )) ms"
  sleep 4 # the start-up page, the draws, the first plan
  DISPLAY="$display" import -window "$window" "$d/window.png" || return 1
  cp "$d/window.png" "$out/runs/window.png"
  kill "$pid" 2>/dev/null || true
  # A window with a plan in it has many colours (text, numbers, the title strip).
  local colours
  colours=$(convert "$d/window.png" -format '%k' info:)
  echo "       screenshot: $out/runs/window.png ($colours colours)"
  [ "$colours" -gt 50 ]
}
check "the window starts and shows its first plan (screenshot)" window_shows
"$wineserver" -k 2>/dev/null || true

# The installer, silent, per user; then the uninstaller.
installer() {
  local d="$runs/installer"
  mkdir -p "$d"
  local appdata programs
  appdata=$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
  programs=$("$wine" winepath -u "$appdata\\Programs\\lanxing" 2>/dev/null)
  rm -rf "$programs"
  "$wine" "$setup" /S || return 1
  "$wineserver" -w
  [ -f "$programs/lanxing.exe" ] || { echo "nothing installed in $programs" >&2; return 1; }
  (cd "$programs" && find . -type f ! -name uninstall.exe | sort) >"$d/installed.txt"
  local menu
  menu=$("$wine" winepath -u "$("$wine" cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
  [ -f "$menu/澜星幸运飞艇冠军平刷五码.lnk" ] || { echo "no Start-menu shortcut" >&2; return 1; }
  "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\lanxing' /v UninstallString \
    2>/dev/null | grep -q uninstall.exe || { echo "no uninstaller in the Apps list" >&2; return 1; }
  settings "$d/run" 1
  windows_plan "$programs/lanxing.exe" "$d/run" "$d/plan.txt" || { cat "$d/plan.txt.err"; return 1; }
  cmp "$runs/plan-1/linux.txt.crlf" "$d/plan.txt" || return 1
  # A file the program wrote beside itself stays, and so does its folder.
  echo kept >"$programs/kept.txt"
  "$wine" "$programs/uninstall.exe" /S || return 1
  # The uninstaller copies itself away and returns at once: wait for it.
  for _ in $(seq 100); do [ ! -f "$programs/lanxing.exe" ] && break; sleep 0.2; done
  "$wineserver" -w
  local left
  left=$(cd "$programs" && while read -r f; do [ -e "$f" ] && echo "$f"; done <"$d/installed.txt")
  [ -z "$left" ] || { echo "left after uninstalling: $left" >&2; return 1; }
  [ -f "$programs/kept.txt" ] && [ ! -e "$programs/uninstall.exe" ] && [ ! -e "$menu/澜星幸运飞艇冠军平刷五码.lnk" ] \
    || { echo "the uninstaller removed too much or too little" >&2; return 1; }
  ! "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\lanxing' >/dev/null 2>&1
}
check "the installer installs silently, the program runs, the uninstaller removes its files" installer

"$wineserver" -w
echo "whole program under Wine: $passed passed, $failed failed"

# Self-update end to end, with its own display and service.
update_status=0
"$root/scripts/windows-update-check.sh" || update_status=$?
[ "$failed" -eq 0 ] && [ "$update_status" -eq 0 ]
