#!/bin/sh
# Saves screenshots of every page of the built application into
# docs/screenshots (see scripts/screenshots.mjs), on a virtual display and a
# session bus of its own, then turns them into 256-colour palette images with
# pngquant, which keeps the set small enough for the repository. Not part of
# the tests: run it after a change to the pages, look at the images and
# commit them.
#   BUILD_DIR: the build folder (default: build).
#   SCREENSHOTS_ONLY=setup: the setup wizard's images alone (scripts/screenshots.mjs).
#   SCREENSHOTS_ONLY=question: the questions' images alone.
#   SCREENSHOTS_ONLY=kept-edits: the kept edits page's and the moved-note question's images alone.
#   SCREENSHOTS_ONLY=notices: quick paste in Chinese, a held push, a failed program's notice.
#   SCREENSHOTS_ONLY=answers: the setup's last page in Chinese, a stopped rebase refused, an edit not kept.
#   SCREENSHOTS_PAGES=dashboard,notes: those pages' images alone, with the
#   sidebar's sync button (scripts/screenshots.mjs).
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export PENLORE_BIN="${PENLORE_BIN:-$PWD/$BUILD_DIR/desktop/penlore-desktop}"
export X_HELPER="${X_HELPER:-$PWD/$BUILD_DIR/tests/x_helper}"
export SCREENSHOTS_DIR="${SCREENSHOTS_DIR:-$PWD/docs/screenshots}"
for program in "$PENLORE_BIN" "$X_HELPER"; do
  [ -x "$program" ] || { echo "missing $program: build first (cmake --build $BUILD_DIR)" >&2; exit 1; }
done
# Without a font that has Chinese glyphs the Chinese pages show empty boxes.
fc-list :lang=zh | grep -q . || { echo "no font with Chinese glyphs: install fonts-noto-cjk (scripts/install-deps.sh)" >&2; exit 1; }
command -v pngquant >/dev/null || { echo "pngquant is missing (scripts/install-deps.sh)" >&2; exit 1; }
started=$(mktemp)
trap 'rm -f "$started"' EXIT
sh tests/e2e/with_display.sh node scripts/screenshots.mjs
# Interface colours are few: a palette keeps them exact to the eye at a third
# of the size. --skip-if-larger leaves an image that would not shrink as it is.
# Only the images of this run: the others are palette images already.
for image in "$SCREENSHOTS_DIR"/*.png; do
  [ "$image" -nt "$started" ] || continue
  status=0
  pngquant --force --skip-if-larger --strip --speed 1 --ext .png -- "$image" || status=$?
  # 98 and 99: kept as it was (it would have grown, or lost too much).
  case $status in 0|98|99) ;; *) exit "$status" ;; esac
done
du -sh "$SCREENSHOTS_DIR"
