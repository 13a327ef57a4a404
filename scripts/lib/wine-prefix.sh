#!/usr/bin/env bash
# Makes the Wine prefix named by WINEPREFIX once: Windows' UI font (Tahoma,
# from fonts-wine) is put in place before the first start, since Wine reads
# its fonts into the prefix then. Chinese text comes from the machine's Noto
# CJK through fontconfig.
#   wine-prefix.sh WINE64 WINESERVER
set -euo pipefail
wine=$1
wineserver=$2
[ -f "$WINEPREFIX/system.reg" ] && exit 0
echo "== Wine prefix"
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
"$wine" wineboot --init
"$wineserver" -w
