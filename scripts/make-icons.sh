#!/usr/bin/env bash
# Renders the application icon (desktop/install/icons/penlore-desktop.svg) into
# the PNG sizes of the hicolor theme that are installed beside it. Run after
# changing the drawing; needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../desktop/install/icons"
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" penlore-desktop.svg -o "penlore-desktop-$size.png"
done
