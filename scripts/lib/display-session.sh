# Sourced by the screenshot scripts: a scratch folder, the reference service
# on a free loopback port, and an Xvfb display (with openbox when asked),
# all stopped again when the script ends.
#   root, build      the source tree and the build folder (BUILD_DIR)
#   dir              the scratch folder
#   pids             processes to stop, in reverse order of their start
#   start_service ARGS...        sets base (http://127.0.0.1:PORT)
#   start_display WxH [openbox]  sets display
#   wait_for_window NAME_REGEX   prints the id of the first visible window
#   make_release VERSION         a 30 MB signed release in $dir/lanxing-VERSION;
#                                sets key (its public key)
#   start_updater URL            the updater, in $dir/program beside an old
#                                program, installing from URL
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" screenshot

dir=$(mktemp -d)
pids=()
cleanup() {
  # The program first, then the window manager and the display, then the service.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

start_service() {
  "$build/server/lanxing-service" --port 0 --db "$dir/service.db" "$@" >"$dir/out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q listening "$dir/out" && break; sleep 0.1; done
  base="$(sed -n 's/^listening on //p' "$dir/out")"
  [ -n "$base" ] || { cat "$dir/out" >&2; echo "the service did not start" >&2; exit 1; }
}

start_display() {
  # A display number no other server holds, as Xvfb reports it.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
  display=":$(head -n1 "$dir/display")"
  if [ "${2:-}" = openbox ]; then
    DISPLAY="$display" openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
  fi
}

wait_for_window() {
  local window=""
  for _ in $(seq 100); do
    window=$(DISPLAY="$display" xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "no window named $1 appeared" >&2; return 1; }
  echo "$window"
}

make_release() {
  head -c 30000000 /dev/urandom >"$dir/lanxing-$1"
  key=$("$build/server/lanxing-sign" keygen --out "$dir/key.pem")
  "$build/server/lanxing-sign" sign --key "$dir/key.pem" --version "$1" "$dir/lanxing-$1" >/dev/null
}

start_updater() {
  mkdir -p "$dir/program"
  cp "$build/updater/lanxing-updater" "$dir/program/更新器"
  printf 'old' >"$dir/program/lanxing"
  (cd "$dir/program" && DISPLAY="$display" QT_QPA_PLATFORM=xcb LANXING_UPDATE_PUBLIC_KEY="$key" \
    ./更新器 "澜星幸运飞艇冠军平刷五码" 1.41 1.42 "$1" lanxing) &
  pids+=($!)
}
