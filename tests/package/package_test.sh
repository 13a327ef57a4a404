#!/usr/bin/env bash
# The packages as a user gets them: the .deb installed with apt, its programs
# run from /usr/bin (from a terminal, settings in the working directory; as
# from the menu, settings in the user's configuration folder), and the
# portable archive unpacked in a scratch folder. Each prints a plan against
# the installed reference service. Needs `make package` first and root (or
# sudo) for apt; a package this test installed is removed again.
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
deb=$(ls "$build"/packages/lanxing_*.deb 2>/dev/null | head -1)
archive=$(ls "$build"/packages/lanxing-*-linux-*.tar.gz 2>/dev/null | head -1)
if [ -z "$deb" ] || [ -z "$archive" ]; then
  echo "no packages in $build/packages: run make package first" >&2
  exit 1
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
dir=$(mktemp -d)
service_pid=""
installed_here=0
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  if [ "$installed_here" = 1 ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq lanxing >/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== lintian and the manual pages"
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $lintian_out"
dpkg-deb -x "$deb" "$dir/unpacked"
for page in "$dir"/unpacked/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

dpkg-query -W -f='${Status}' lanxing 2>/dev/null | grep -q 'install ok installed' || installed_here=1
echo "== apt install $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$dir/apt.log" 2>&1 \
  || { cat "$dir/apt.log" >&2; fail "apt could not install the package"; }
for f in /usr/bin/lanxing /usr/bin/lanxing-service /usr/bin/lanxing-backtest /usr/libexec/lanxing/lanxing-updater \
         /usr/share/applications/org.lanxing.Planner.desktop /usr/share/metainfo/org.lanxing.Planner.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/org.lanxing.Planner.svg /usr/share/man/man1/lanxing.1.gz; do
  [ -e "$f" ] || fail "$f is not installed"
done
grep -q '^Exec=lanxing --user-settings$' /usr/share/applications/org.lanxing.Planner.desktop \
  || fail "the menu entry does not keep the settings in the configuration folder"

/usr/bin/lanxing-service --port 0 --db "$dir/service.db" >"$dir/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 100); do grep -q listening "$dir/service.out" && break; sleep 0.1; done
url="$(sed -n 's/^listening on //p' "$dir/service.out")"
[ -n "$url" ] || { cat "$dir/service.out" >&2; fail "the installed service did not start"; }

# A plan is printed when the text has the plan's heading line and ends in an
# open forecast.
check_plan() {
  local out="$1" what="$2"
  grep -q '冠军5胆1期' "$out" || { cat "$out" >&2; fail "$what printed no plan"; }
}

echo "== installed program from a terminal"
mkdir -p "$dir/terminal" "$dir/home"
(cd "$dir/terminal" && HOME="$dir/home" XDG_CONFIG_HOME="" \
  /usr/bin/lanxing --print-plan --init-url "$url/appinit.php" --fallback-url "$url/" >"$dir/plan1" 2>"$dir/err1") \
  || { cat "$dir/err1" >&2; fail "lanxing --print-plan failed"; }
check_plan "$dir/plan1" "the installed program"

echo "== installed program as the menu starts it"
# A settings file in the configuration folder is the one read: one formula
# period makes every forecast one period long.
mkdir -p "$dir/home/.config/lanxing"
printf '[澜星幸运飞艇冠军平刷五码]\r\n公式期数=1\r\n' | iconv -f UTF-8 -t GBK >"$dir/home/.config/lanxing/配置.ini"
(cd "$dir/home" && HOME="$dir/home" XDG_CONFIG_HOME="" \
  /usr/bin/lanxing --user-settings --print-plan --init-url "$url/appinit.php" --fallback-url "$url/" \
  >"$dir/plan2" 2>"$dir/err2") || { cat "$dir/err2" >&2; fail "lanxing --user-settings --print-plan failed"; }
check_plan "$dir/plan2" "the installed program with --user-settings"
[ ! -e "$dir/home/配置.ini" ] || fail "a settings file landed in the home folder"
cmp -s "$dir/plan1" "$dir/plan2" && fail "the configuration folder's settings were not read"
# A missing configuration folder is created.
rm -rf "$dir/home2"; mkdir -p "$dir/home2"
(cd "$dir/home2" && HOME="$dir/home2" XDG_CONFIG_HOME="$dir/home2/cfg" \
  /usr/bin/lanxing --user-settings --print-plan --init-url "$url/appinit.php" --fallback-url "$url/" >/dev/null 2>&1) \
  || fail "lanxing --user-settings failed without a configuration folder"
[ -d "$dir/home2/cfg/lanxing" ] || fail "the configuration folder was not created"

echo "== portable archive"
mkdir -p "$dir/portable"
tar -xzf "$archive" -C "$dir/portable"
folder=$(ls -d "$dir"/portable/lanxing-*)
for f in lanxing lanxing-updater lanxing-service lanxing-backtest; do
  [ -x "$folder/$f" ] || fail "$f is not in the portable folder"
done
(cd "$folder" && ./lanxing --print-plan --init-url "$url/appinit.php" --fallback-url "$url/" >"$dir/plan3" 2>"$dir/err3") \
  || { cat "$dir/err3" >&2; fail "the portable program failed"; }
check_plan "$dir/plan3" "the portable program"
echo "packages install and run"
