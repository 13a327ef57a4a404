#!/usr/bin/env bash
# Self-update of the Windows program, end to end under Wine, against the
# Linux reference service announcing version 1.42 with a signed release:
#   - lanxing.exe, in a folder named 澜星 程序 (a space, Chinese), runs on a
#     terminal (cmd in `script`'s pseudo-terminal) and is answered "y", and
#     runs as a window, as its Start-menu shortcut starts it, and is answered
#     OK (Enter, through xdotool): it writes 更新器.exe beside itself (the
#     updater it carries, byte for byte) and starts it with the five
#     arguments and its own after them;
#   - the updater (a window, on a private Xvfb display) downloads the
#     release, checks its signed manifest and its SHA-256, puts its bytes in
#     place of lanxing.exe and starts it with the program's arguments;
#   - the new lanxing.exe runs: the process that maps the new file has the
#     user's arguments, the old process has ended, and the new program asks
#     again (it is the same build, so 1.42 is still newer), where "n" or
#     Cancel (Escape) ends it;
#   - a tampered release and one signed by another key are refused: lanxing.exe
#     stays byte for byte, nothing is left beside it, and the old program is
#     started again with --no-update-check and --update-failed, says why on
#     the terminal and prints its plan.
# The new release is a copy of lanxing.exe with bytes added after its end
# (Windows ignores them), so it is told from the old by its hash and by the
# file the new process maps, without a second build.
# Needs what scripts/windows-program-check.sh builds: the ZIP, the Linux
# service and signing tool in build-windows/linux/, and the Wine prefix.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-windows"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/app/CMakeCache.txt" 2>/dev/null || true)
zip="$out/packages/lanxing-$version-windows-x86_64.zip"
service="$out/linux/server/lanxing-service"
sign="$out/linux/server/lanxing-sign"
# The updater as the program carries it (stripped of its debugging sections).
updater_image="$out/app/update/updater_image.cpp.stripped"
for f in "$zip" "$service" "$sign" "$updater_image" "$WINEPREFIX/system.reg"; do
  [ -f "$f" ] || { echo "$f is missing: run scripts/windows-program-check.sh first" >&2; exit 1; }
done
# Newer as the program compares versions (decimal numbers): 1.41 gives 1.42.
new_version=$(awk '{ printf "%.2f", $1 + 0.01 }' <<<"$version")

source "$root/scripts/lib/named-checks.sh"

runs="$out/runs/update"
rm -rf "$runs"
mkdir -p "$runs"
pids=()
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

# The updater is a window: a private display, and a Wine session started on it.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$runs/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$runs/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$runs/display")"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

# The releases: the new one, the same bytes tampered with after signing,
# and the new one signed by a key the updater does not trust.
folder="$runs/澜星 程序"
mkdir -p "$folder"
(cd "$runs" && cmake -E tar xf "$zip" && cp -a "lanxing-$version-windows-x86_64/." "$folder/" \
  && rm -rf "lanxing-$version-windows-x86_64")
cp -a "$folder" "$runs/pristine"
key=$("$sign" keygen --out "$runs/key.pem")
"$sign" keygen --out "$runs/other-key.pem" >/dev/null
release() { # release NAME KEY: lanxing.exe with a line after its end, signed as the new version
  mkdir -p "$runs/$1"
  cp "$folder/lanxing.exe" "$runs/$1/lanxing-$new_version.exe"
  printf 'release %s\n' "$new_version" >>"$runs/$1/lanxing-$new_version.exe"
  "$sign" sign --key "$2" --version "$new_version" --platform windows-x86_64 \
    "$runs/$1/lanxing-$new_version.exe" >/dev/null
}
release good "$runs/key.pem"
release tampered "$runs/key.pem"
printf 'X' | dd of="$runs/tampered/lanxing-$new_version.exe" bs=1 seek=4096 conv=notrunc status=none
release foreign "$runs/other-key.pem"
export LANXING_UPDATE_PUBLIC_KEY="$key"

start_service() { # start_service RELEASE: the service announcing it; sets base
  "$service" --port 0 --db "$runs/service.db" --interval 3600 --announce-version "$new_version" \
    --release "$1" >"$runs/service.out" 2>&1 &
  service_pid=$!
  pids+=($service_pid)
  for _ in $(seq 100); do grep -qs listening "$runs/service.out" && break; sleep 0.1; done
  base=$(sed -n 's/^listening on //p' "$runs/service.out")
  [ -n "$base" ] || { cat "$runs/service.out" >&2; echo "the service did not start" >&2; exit 1; }
}
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}

# What Wine shows of a Windows process in /proc: its command line as the
# process read it, one argument after the other, NUL after each.
command_line() { { tr '\0' '\n' <"/proc/$1/cmdline"; } 2>/dev/null | sed '/^ *$/d'; }

# Watches the Wine processes while a session runs: the command line of the
# updater and a copy of the file it runs from, and each lanxing.exe process
# with the inode of the lanxing.exe it maps and its command line. Wine names
# a process after its program (/proc/PID/comm), which is read without a fork.
watch_processes() { # watch_processes DIR
  local d=$1 p q name seen=" " programs=""
  while :; do
    for p in /proc/[0-9]*; do
      p=${p#/proc/}
      case "$seen" in *" $p "*) continue ;; esac
      name=""
      { read -r name <"/proc/$p/comm"; } 2>/dev/null || continue
      case "$name" in
        更新器.exe)
          command_line "$p" >"$d/updater.args"
          cp "$folder/更新器.exe" "$d/updater-written.exe" 2>/dev/null || true
          seen+="$p "
          ;;
        lanxing.exe)
          local inode state
          inode=$(grep -F "$folder/lanxing.exe" "/proc/$p/maps" 2>/dev/null | awk '{ print $5; exit }')
          [ -n "$inode" ] || continue
          { echo "process $p maps inode $inode"; command_line "$p"; } >"$d/lanxing-$p.args"
          # The lanxing.exe processes seen before that still run (a zombie has ended).
          for q in $programs; do
            state=$({ cut -d' ' -f3 <"/proc/$q/stat"; } 2>/dev/null) || continue
            [ "$state" = Z ] || echo "$q"
          done >"$d/lanxing-$p.running-before"
          programs+="$p "
          seen+="$p "
          ;;
      esac
    done
    sleep 0.05
  done
}
seen_programs() { find "$1" -name 'lanxing-*.args' | wc -l; }

# session DIR PROGRAMS ANSWER...: lanxing.exe on a terminal in the program
# folder, with the user's arguments; the Nth [y/N] prompt is answered with
# the Nth ANSWER once the Nth lanxing.exe process has been seen. The terminal
# stays open until every Wine process has ended (the updater and the program
# it starts outlive the first program), or, once PROGRAMS lanxing.exe
# processes have been seen, until the plan shows (a console run goes on).
session() {
  local d=$1 programs=$2
  shift 2
  mkdir -p "$d"
  mkfifo "$d/keys"
  local command
  command=$(printf '%q ' "$wine" cmd /c lanxing.exe "${user_arguments[@]}")
  (cd "$folder" && TERM=dumb exec script -qec "$command; $(printf '%q' "$wineserver") -w" /dev/null \
    <"$d/keys" >"$d/terminal.raw" 2>&1) &
  local terminal=$!
  watch_processes "$d" &
  local watcher=$!
  exec 7>"$d/keys"
  local n=0 answer
  for answer in "$@"; do
    n=$((n + 1))
    for _ in $(seq 600); do
      [ "$(grep -ao 'y/N' "$d/terminal.raw" | wc -l)" -ge "$n" ] && [ "$(seen_programs "$d")" -ge "$n" ] && break
      sleep 0.1
    done
    printf '%s\r' "$answer" >&7
  done
  for _ in $(seq 600); do
    kill -0 "$terminal" 2>/dev/null || break
    if grep -aq '彩票有风险' "$d/terminal.raw" && [ "$(seen_programs "$d")" -ge "$programs" ]; then
      "$wineserver" -k 2>/dev/null || true
    fi
    sleep 0.1
  done
  exec 7>&-
  "$wineserver" -k 2>/dev/null || true
  wait "$terminal" 2>/dev/null || true
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$d/terminal.raw" >"$d/terminal.txt"
}

# window_session DIR KEY...: lanxing.exe started as from its shortcut (a
# window, no terminal), with the user's arguments; the question box of the
# Nth lanxing.exe process is answered with the Nth KEY (Return: OK, Escape:
# Cancel). Ends when every Wine process has ended.
window_session() {
  local d=$1
  shift
  mkdir -p "$d"
  (cd "$folder" && "$wine" lanxing.exe "${user_arguments[@]}" >"$d/terminal.raw" 2>&1; "$wineserver" -w) &
  local program=$!
  watch_processes "$d" &
  local watcher=$!
  local n=0 key box
  for key in "$@"; do
    n=$((n + 1))
    box=""
    for _ in $(seq 600); do
      if [ "$(seen_programs "$d")" -ge "$n" ]; then
        box=$(xdotool search --onlyvisible --name '^澜星幸运飞艇冠军平刷五码$' 2>/dev/null | head -1) || true
        [ -n "$box" ] && break
      fi
      sleep 0.1
    done
    [ -n "$box" ] || break
    sleep 0.3
    xdotool windowfocus "$box" key "$key" 2>/dev/null || true
    echo "$key $(date +%s%N)" >>"$d/answered"
    # The box goes before the next one is looked for.
    for _ in $(seq 100); do
      xdotool search --onlyvisible --name '^澜星幸运飞艇冠军平刷五码$' 2>/dev/null | grep -qx "$box" || break
      sleep 0.1
    done
  done
  for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  echo "end $(date +%s%N)" >>"$d/answered"
  "$wineserver" -k 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  sed 's/\r//g' "$d/terminal.raw" >"$d/terminal.txt"
}

# A message box of the updater (the reason of a refusal) is closed with its
# OK button (Enter), as a user would.
close_message_boxes() {
  while :; do
    local window
    for window in $(xdotool search --onlyvisible --name "软件更新" 2>/dev/null); do
      xdotool windowfocus "$window" key Return 2>/dev/null || true
    done
    sleep 0.5
  done
}

folder_listing() { (cd "$1" && find . -type f ! -name 更新器.exe | sort | xargs -d '\n' sha256sum); }

# The accepted update, on a terminal ("y", then "n" to the new program) and
# from the window as the Start-menu shortcut starts it (OK, then Cancel).
accepted() { # accepted terminal|window
  rm -rf "$folder"
  cp -a "$runs/pristine" "$folder"
  start_service "$runs/good/lanxing-$new_version.exe"
  d="$runs/accepted-$1"
  local started
  started=$(date +%s%N)
  echo "start $started" >"$runs/start-$1"
  if [ "$1" = terminal ]; then
    user_arguments=(--console --init-url "$base/appinit.php" --fallback-url "$base/")
    session "$d" 2 y n
  else
    user_arguments=(--user-settings --init-url "$base/appinit.php" --fallback-url "$base/")
    window_session "$d" Return Escape
  fi
  echo "       update from the $1: $(( ($(date +%s%N) - started) / 1000000 )) ms"
  stop_service
}

writes_and_starts_updater() {
  cmp "$d/updater-written.exe" "$updater_image" || { echo "更新器.exe is not the updater the program carries" >&2; return 1; }
  local expected
  expected=$(printf '%s\n' "Z:${folder//\//\\}\\更新器.exe" 澜星幸运飞艇冠军平刷五码 "$version" "$new_version" \
    "$base/release/lanxing-$new_version.exe" lanxing.exe "${user_arguments[@]}")
  # Wine shows the program's path as it was started; compare from the name on.
  diff <(sed -E '1s#.*[/\\]##' "$d/updater.args") <(sed -E '1s#.*[/\\]##' <<<"$expected")
}

replaced() {
  cmp "$folder/lanxing.exe" "$runs/good/lanxing-$new_version.exe" || return 1
  # Nothing else changed in the folder, no download left beside it, and the
  # new program removed the updater at its start.
  diff <(folder_listing "$runs/pristine" | grep -v ' ./lanxing.exe$') \
    <(folder_listing "$folder" | grep -v ' ./lanxing.exe$') && [ ! -e "$folder/更新器.exe" ]
}

new_program_runs() {
  local new_inode
  new_inode=$(stat -c %i "$folder/lanxing.exe")
  # Two processes ran lanxing.exe: the old one and, from the new file, the
  # new one with the user's arguments.
  local new_process
  new_process=$(grep -l "maps inode $new_inode\$" "$d"/lanxing-*.args | head -1)
  [ -n "$new_process" ] || { echo "no process ran the new lanxing.exe" >&2; cat "$d"/lanxing-*.args >&2; return 1; }
  diff <(sed '1,2d' "$new_process") <(printf '%s\n' "${user_arguments[@]}") || return 1
  [ "$(grep -L "maps inode $new_inode\$" "$d"/lanxing-*.args | wc -l)" -eq 1 ] || return 1
  # When it started, the old one had ended.
  [ ! -s "${new_process%.args}.running-before" ] || { echo "the old program still ran" >&2; return 1; }
  # On the terminal each asked there; the window asks in a box.
  if [ "$1" = window ]; then
    [ "$(grep -c '^[A-Z]' "$d/answered")" -eq 2 ]
  else
    [ "$(grep -c "已经更新至$new_version" "$d/terminal.txt")" -eq 2 ]
  fi
}

for from in terminal window; do
  accepted "$from"
  check "from the $from: the program writes 更新器.exe beside itself and starts it with the five arguments and its own" \
    writes_and_starts_updater
  check "from the $from: the updater puts the signed release's bytes in place of lanxing.exe" replaced
  check "from the $from: the new lanxing.exe runs with the user's arguments (and asks again: the same build)" \
    new_program_runs "$from"
done

# The refused releases.
refused() { # refused NAME REASON: the old program stays and runs again, told why
  local name=$1 reason=$2
  rm -rf "$folder"
  cp -a "$runs/pristine" "$folder"
  start_service "$runs/$name/lanxing-$new_version.exe"
  user_arguments=(--console --init-url "$base/appinit.php" --fallback-url "$base/")
  local d="$runs/$name-run"
  close_message_boxes &
  local closer=$!
  session "$d" 2 y
  kill "$closer" 2>/dev/null || true
  wait "$closer" 2>/dev/null || true
  stop_service
  diff <(folder_listing "$runs/pristine") <(folder_listing "$folder") || { echo "the folder changed" >&2; return 1; }
  # The old program again, from the old file (the same inode: not even
  # rewritten), with the user's arguments and the two.
  local restarted
  restarted=$(grep -l -- '^--no-update-check$' "$d"/lanxing-*.args | head -1)
  [ -n "$restarted" ] || { echo "the old program was not started again" >&2; cat "$d/terminal.txt" >&2; return 1; }
  grep -q "maps inode $(stat -c %i "$folder/lanxing.exe")\$" "$restarted" || return 1
  local notice="--update-failed=未能安装版本 $new_version：更新文件校验失败：$reason。继续使用当前版本 $version。"
  diff <(sed '1,2d' "$restarted") <(printf '%s\n' "${user_arguments[@]}" --no-update-check "$notice") || return 1
  grep -q "未能安装版本 $new_version：更新文件校验失败：$reason" "$d/terminal.txt" \
    && grep -q '彩票有风险，投注需谨慎！' "$d/terminal.txt" \
    && [ "$(grep -c "已经更新至$new_version" "$d/terminal.txt")" -eq 1 ]
}
check "a tampered release is refused: lanxing.exe stays, the old program runs again, told why" \
  refused tampered '下载的文件与发布清单的 SHA-256 不符'
check "a release signed by another key is refused the same way" refused foreign '签名与发布清单不符'

"$wineserver" -k 2>/dev/null || true
echo "self-update under Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
