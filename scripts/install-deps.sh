#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libssl-dev libcli11-dev nlohmann-json3-dev libcurl4-openssl-dev zlib1g-dev
  libcpp-httplib-dev libsqlite3-dev curl help2man
  qt6-base-dev qt6-translations-l10n fonts-noto-cjk tzdata
  libgtest-dev libgmock-dev libbenchmark-dev
)
# Extra packages for one target: `install-deps.sh fuzz`.
case "${1:-}" in
  fuzz) packages+=(clang libclang-rt-14-dev) ;;
  longrun) packages+=(python3) ;;
  package) packages+=(dpkg-dev file lintian man-db) ;;
  # The MinGW-w64 cross compiler, Wine to run its programs, GoogleTest's
  # sources to build with it, the header-only libraries, NSIS for the
  # installer, and a display with Chinese and Windows' UI fonts for the
  # window under Wine (what `make windows` and `make windows-check` need).
  windows) packages=(cmake ninja-build make python3 g++-mingw-w64-x86-64-posix wine64 googletest
    libcli11-dev nlohmann-json3-dev nsis xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk fonts-wine
    qt6-translations-l10n) ;;
  # Building Qt, OpenSSL, curl and SQLite for Windows from Debian's sources, with the
  # host's Qt tools (scripts/windows-toolchain.sh).
  windows-toolchain) packages=(cmake ninja-build make perl python3 tcl dpkg-dev xz-utils g++-mingw-w64-x86-64-posix
    qt6-base-dev qt6-base-dev-tools) ;;
  screenshot) packages+=(xvfb xauth imagemagick openbox xdotool x11-utils) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
