#!/usr/bin/env bash
# Builds, once, what the Windows build links that Debian ships no MinGW-w64
# build of, from Debian's own source packages (fetched through apt, which
# checks their checksums against the signed archive):
#   - Qt's qtbase (Core, Gui, Widgets, the windows platform plugin, the
#     Vista style), cross-compiled with the host's Qt tools;
#   - OpenSSL's libcrypto, for the release signature check and the signing
#     tool (the project's signature unit is written against it);
#   - libcurl with Schannel, Windows' own TLS;
#   - SQLite, the reference data service's storage;
#   - cpp-httplib, the service's HTTP side: Debian's package splits it into
#     a header and a Linux library, its source holds the one header that
#     has it all.
# Everything lands in a cache folder outside the tree (LANXING_WINDOWS_CACHE,
# by default ~/.cache/lanxing/windows-toolchain), one folder per part named by
# its pinned version; a second run finds them and does nothing.
#   scripts/windows-toolchain.sh              build what is missing
#   scripts/windows-toolchain.sh --prefixes   print the folders (built or not)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

# The pinned source versions. Debian drops a version from its archive when a
# newer one replaces it: move the pin then (that part's folder follows it).
qt_version=6.4.2+dfsg-10
curl_version=7.88.1-10+deb12u15
openssl_version=3.0.20-1~deb12u2
sqlite_version=3.40.1-2+deb12u2
httplib_version=0.11.4+ds-1+deb12u1
# Wine's tablet headers, which Debian's qtbase sources leave out.
wine_headers_version=8.0~repack-4
# Raised whenever the way a part is built changes.
qt_recipe=1
curl_recipe=1
openssl_recipe=1
sqlite_recipe=1
httplib_recipe=1

# Each part in its own folder, named by its version and recipe, so that
# moving one pin rebuilds only that part.
cache_root=${LANXING_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lanxing/windows-toolchain}
folder() { local name="$1-$2-r$3"; echo "$cache_root/${name//[~+:]/-}"; }
qt=$(folder qt "$qt_version" "$qt_recipe")
curl=$(folder curl "$curl_version" "$curl_recipe")
openssl=$(folder openssl "$openssl_version" "$openssl_recipe")
sqlite=$(folder sqlite "$sqlite_version" "$sqlite_recipe")
httplib=$(folder httplib "$httplib_version" "$httplib_recipe")

# --prefixes: the folders as a CMake list (Qt first), built or not.
if [ "${1:-}" = "--prefixes" ]; then
  echo "$qt;$curl;$openssl;$sqlite;$httplib"
  exit 0
fi

if [ -f "$qt/.complete" ] && [ -f "$curl/.complete" ] && [ -f "$openssl/.complete" ] \
  && [ -f "$sqlite/.complete" ] && [ -f "$httplib/.complete" ]; then
  exit 0
fi

jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
work="$cache_root/work"

"$root/scripts/install-deps.sh" windows-toolchain
mkdir -p "$work"
# One build at a time in the cache.
exec 9>"$cache_root/.lock"
flock 9

step() { echo "== $1 ($(date +%T))"; }
started=$(date +%s)

# write_toolchain FOLDER: the toolchain file a part is built with, kept in
# its folder (the installed Qt refers to it by its absolute path).
write_toolchain() {
  mkdir -p "$1"
  toolchain="$1/mingw-w64.cmake"
  cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# apt, pointed at a private list: the machine's own sources, also as deb-src,
# so that no archive is named here.
apt_dir="$work/apt"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
fetch_sources() {
  [ -f "$apt_dir/updated" ] && return
  step "package lists (deb-src from this machine's apt sources)"
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local found=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
    found=1
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$apt_dir/parts/from-sources-list.list" || true
    grep -qE '^deb ' /etc/apt/sources.list && found=1
  fi
  if [ "$found" -eq 0 ]; then
    echo "no apt sources found on this machine" >&2
    exit 1
  fi
  apt-get "${apt_options[@]}" update -qq
  touch "$apt_dir/updated"
}

# unpack PACKAGE VERSION: the source package, Debian's patches applied, in
# $work/PACKAGE; prints nothing, sets $source.
unpack() {
  local package=$1 version=$2
  source="$work/$package-src"
  [ -f "$source/.unpacked" ] && return
  fetch_sources
  step "source of $package $version"
  mkdir -p "$work/download-$package"
  (cd "$work/download-$package" && apt-get "${apt_options[@]}" source --download-only -qq "$package=$version")
  rm -rf "$source"
  dpkg-source --no-check -x "$work/download-$package/${package}_${version#*:}.dsc" "$source" >/dev/null
  touch "$source/.unpacked"
}

build_openssl() {
  [ -f "$openssl/.complete" ] && return
  unpack openssl "$openssl_version"
  step "OpenSSL (libcrypto)"
  local b="$work/openssl-build"
  rm -rf "$b"
  cp -a "$source" "$b"
  (cd "$b" \
    && ./Configure mingw64 --cross-compile-prefix=$triple- CC=gcc-posix --prefix="$openssl" --libdir=lib \
      shared no-tests no-legacy no-engine no-dso >/dev/null \
    && make -s -j"$jobs" build_libs >"$work/openssl-build.log" 2>&1 \
    && make -s install_dev >/dev/null 2>&1) || { tail -30 "$work/openssl-build.log"; exit 1; }
  rm -rf "$b"
  touch "$openssl/.complete"
}

build_curl() {
  [ -f "$curl/.complete" ] && return
  unpack curl "$curl_version"
  step "curl (Schannel)"
  local b="$work/curl-build"
  rm -rf "$b"
  write_toolchain "$curl"
  # No CA paths of the build machine baked in: Schannel uses Windows' store.
  cmake -S "$source" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON \
    -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    >/dev/null
  cmake --build "$b" -j"$jobs" >"$work/curl-build.log" 2>&1 || { tail -30 "$work/curl-build.log"; exit 1; }
  cmake --install "$b" >/dev/null
  rm -rf "$b"
  touch "$curl/.complete"
}

build_sqlite() {
  [ -f "$sqlite/.complete" ] && return
  unpack sqlite3 "$sqlite_version"
  step "SQLite"
  local b="$work/sqlite-build"
  rm -rf "$b"
  mkdir -p "$b"
  # The library only (no shell, no Tcl binding), as one DLL. Making the
  # single-file source runs tools built with the build machine's compiler
  # (CROSS_BUILDING: the parser generator too) and its tclsh: those have no
  # .exe suffix (BEXE); the target's suffix tells configure to build for
  # Windows.
  (cd "$b" \
    && config_TARGET_EXEEXT=.exe "$source/configure" --host=$triple CC=$triple-gcc-posix --prefix="$sqlite" \
      --enable-shared --disable-static --disable-tcl --disable-readline --disable-editline --enable-threadsafe \
      >"$work/sqlite-configure.log" 2>&1 \
    && make -j"$jobs" BEXE= CROSS_BUILDING=yes libsqlite3.la sqlite3.pc >"$work/sqlite-build.log" 2>&1 \
    && make BEXE= CROSS_BUILDING=yes lib_install >>"$work/sqlite-build.log" 2>&1 \
    && install -D -m 644 sqlite3.h "$source/src/sqlite3ext.h" -t "$sqlite/include" \
    && install -D -m 644 sqlite3.pc -t "$sqlite/lib/pkgconfig") \
    || { tail -n 30 "$work/sqlite-configure.log" "$work/sqlite-build.log"; exit 1; }
  rm -rf "$b"
  touch "$sqlite/.complete"
}

build_httplib() {
  [ -f "$httplib/.complete" ] && return
  unpack cpp-httplib "$httplib_version"
  step "cpp-httplib (the whole header)"
  install -D -m 644 "$source/httplib.h" -t "$httplib/include"
  touch "$httplib/.complete"
}

build_qt() {
  [ -f "$qt/.complete" ] && return
  unpack qt6-base "$qt_version"
  local src=$source
  # Debian's tarball leaves out Qt's copy of the tablet headers; Wine's
  # (LGPL) serve, behind a wrapper that gives them what Qt's copy had.
  if [ ! -f "$src/src/3rdparty/wintab/wintab.h" ]; then
    step "tablet headers from Debian's Wine development package"
    fetch_sources
    local d="$work/wine-headers"
    rm -rf "$d"
    mkdir -p "$d"
    (cd "$d" && apt-get "${apt_options[@]}" download -qq "libwine-dev=$wine_headers_version" \
      && dpkg-deb -x libwine-dev_*.deb unpacked)
    mkdir -p "$src/src/3rdparty/wintab"
    cp "$d/unpacked/usr/include/wine/wine/windows/pktdef.h" "$src/src/3rdparty/wintab/"
    cp "$d/unpacked/usr/include/wine/wine/windows/wintab.h" "$src/src/3rdparty/wintab/wine-wintab.h"
    cat >"$src/src/3rdparty/wintab/wintab.h" <<'EOF'
#pragma once
#include <windows.h>
#include <_mingw_dxhelper.h>
#ifndef API
#define API WINAPI
#endif
#include "wine-wintab.h"
EOF
    rm -rf "$d"
  fi
  # Without Direct2D the DirectWrite font database is not built, but the
  # windows platform plugin still refers to it in two places.
  local integration="$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
  if ! grep -q 'lanxing: direct2d' "$integration"; then
    python3 - "$integration" <<'EOF'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
count = text.count("QT_CONFIG(directwrite3)")
if count == 0:
    sys.exit("qwindowsintegration.cpp: no QT_CONFIG(directwrite3) to guard")
text = text.replace("QT_CONFIG(directwrite3)", "QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)")
open(path, "w", encoding="utf-8").write("// lanxing: direct2d guards\n" + text)
EOF
  fi
  step "Qt qtbase: configure"
  local b="$work/qt-build"
  rm -rf "$b"
  mkdir -p "$b"
  write_toolchain "$qt"
  (cd "$b" && "$src/configure" -prefix "$qt" -release -shared -xplatform win32-g++ -qt-host-path /usr \
    -nomake tests -nomake examples -no-opengl -no-dbus -no-feature-network \
    -no-feature-sql -no-feature-testlib -no-feature-concurrent -no-feature-printsupport -no-feature-xml \
    -no-feature-vulkan -no-feature-direct2d \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
    -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    >"$work/qt-configure.log" 2>&1) || { tail -40 "$work/qt-configure.log"; exit 1; }
  step "Qt qtbase: build"
  cmake --build "$b" -j"$jobs" >"$work/qt-build.log" 2>&1 || { grep -B5 -A20 -m3 'error' "$work/qt-build.log" | tail -60; exit 1; }
  cmake --install "$b" >/dev/null
  rm -rf "$b"
  touch "$qt/.complete"
}

build_openssl
build_curl
build_qt
build_sqlite
build_httplib
rm -rf "$work"
step "toolchain ready in $cache_root ($(( ($(date +%s) - started) / 60 )) min)"
