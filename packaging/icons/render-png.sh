#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG (rsvg-convert, Debian's
# librsvg2-bin). The PNGs are kept in the tree so that the build needs no SVG
# renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" lanxing.svg -o "lanxing-$size.png"
done
