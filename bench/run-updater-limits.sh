#!/usr/bin/env bash
# How the updater copes with a server that does not send the release it
# announced, and what a large release costs it in memory (offscreen):
#  1. over-long: the HEAD announces 10 MB and the manifest says 10 MB, but
#     the GET streams without end. The updater runs for LIMIT_SECONDS (default
#     10; a refusal waits in a message box, so it never ends by itself);
#     prints the largest size the temporary file reached, whether it was
#     left behind, and the updater's peak resident memory.
#  2. large: a 200 MB release (a script that exits at once, padded) served
#     by the reference service; prints the updater's peak resident memory
#     and its time until it has started the new program and ended.
# UPDATER=path picks the updater binary (default the build's); the release is
# signed as the build's lanxing-sign signs (SIGN=path for another one; one
# without --version signs the file alone).
set -euo pipefail
build="${1:-build}"
updater="${UPDATER:-$build/updater/lanxing-updater}"
sign="${SIGN:-$build/server/lanxing-sign}"
limit="${LIMIT_SECONDS:-10}"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
export LANXING_UPDATE_PUBLIC_KEY=$("$sign" keygen --out "$dir/key.pem")
temporary=c8db40d9a10cce900ff367962c057d89 # the MD5 of "lanxing"

sign_release() {
  "$sign" sign --key "$dir/key.pem" --version 1.42 "$1" >/dev/null 2>&1 || "$sign" sign --key "$dir/key.pem" "$1" >/dev/null
}

run_updater() { # URL -> prints "ms largest-temporary-bytes peak-kB"; the updater runs at most $limit s
  mkdir -p "$dir/program" && printf 'old' >"$dir/program/lanxing" && chmod 755 "$dir/program/lanxing"
  cp "$updater" "$dir/program/updater"
  local start=$(date +%s%N) largest=0 peak=0 now
  (cd "$dir/program" && exec ./updater name 1.41 1.42 "$1" lanxing >"$dir/updater.out" 2>&1) &
  local pid=$!
  # The peak resident memory (VmHWM) and the temporary file, every 20 ms.
  while kill -0 "$pid" 2>/dev/null && [ $(( ($(date +%s%N) - start) / 1000000 )) -lt $((limit * 1000)) ]; do
    now=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
    now=$(stat -c %s "$dir/program/$temporary" 2>/dev/null || echo 0)
    [ "$now" -gt "$largest" ] && largest=$now
    sleep 0.02
  done
  local ms=$(( ($(date +%s%N) - start) / 1000000 ))
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$ms $largest $peak"
}

# 1. Over-long.
size=10000000
head -c "$size" /dev/urandom >"$dir/lanxing"
sign_release "$dir/lanxing"
cat >"$dir/endless.py" <<'PY'
import http.server, os, sys
root, size = sys.argv[1], int(sys.argv[2])
piece = os.urandom(1 << 20)
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_HEAD(self):
        self.send_response(200); self.send_header("Content-Length", str(size)); self.end_headers()
    def do_GET(self):
        name = self.path.rsplit("/", 1)[-1]
        if name != "lanxing":
            data = open(os.path.join(root, name), "rb").read()
            self.send_response(200); self.send_header("Content-Length", str(len(data))); self.end_headers()
            self.wfile.write(data); return
        self.send_response(200); self.send_header("Connection", "close"); self.end_headers()
        try:
            while True: self.wfile.write(piece)
        except OSError: pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$dir/endless.py" "$dir" "$size" >"$dir/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
read -r ms largest peak < <(run_updater "http://127.0.0.1:$(cat "$dir/port")/lanxing")
left=$(stat -c %s "$dir/program/$temporary" 2>/dev/null || echo none)
echo "over-long GET (announced $size bytes), stopped after ${ms} ms: largest temporary file $largest bytes;" \
  "left behind: $left; peak memory $peak kB"
rm -rf "$dir/program"

# 2. Large.
size=200000000
{ printf '#!/bin/sh\nexit 0\n'; head -c $((size - 17)) /dev/urandom; } >"$dir/big"
sign_release "$dir/big"
"$build/server/lanxing-service" --port 0 --db "$dir/service.db" --release "$dir/big" >"$dir/out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$dir/out" && break; sleep 0.1; done
url="$(sed -n 's/^listening on //p' "$dir/out")/release/big"
limit=60
read -r ms largest peak < <(run_updater "$url")
installed=$(cmp -s "$dir/big" "$dir/program/lanxing" && echo yes || echo no)
echo "200 MB release: ended after ${ms} ms (at most $limit s), installed: $installed, peak memory $peak kB"
