#!/bin/sh
# Saves screenshots of every page of the built application into
# docs/screenshots (see scripts/screenshots.mjs), on a virtual display and a
# session bus of its own. Not part of the tests: run it after a change to the
# pages, look at the images and commit them.
#   BUILD_DIR: the build folder (default: build).
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export PENLORE_BIN="${PENLORE_BIN:-$PWD/$BUILD_DIR/desktop/penlore-desktop}"
export X_HELPER="${X_HELPER:-$PWD/$BUILD_DIR/tests/x_helper}"
for program in "$PENLORE_BIN" "$X_HELPER"; do
  [ -x "$program" ] || { echo "missing $program: build first (cmake --build $BUILD_DIR)" >&2; exit 1; }
done
# Without a font that has Chinese glyphs the Chinese pages show no text at all.
fc-list :lang=zh | grep -q . || echo "warning: no font with Chinese glyphs (fonts-wqy-microhei): the zh images will show no text" >&2
exec sh tests/e2e/with_display.sh node scripts/screenshots.mjs
