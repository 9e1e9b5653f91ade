#!/usr/bin/env bash
# Removes what `make install` put under $DESTDIR$PREFIX: the list comes from
# installing the build once more into a scratch folder, so it holds exactly
# the files of this version, whether or not this build folder installed them.
# Folders are removed only when they are left empty.
#   scripts/uninstall.sh BUILD_DIR PREFIX
set -euo pipefail
build=${1:?build folder}
prefix=${2:?prefix}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$scratch" && find . -type f -o -type l) | sed 's|^\.||' | while read -r file; do
  target="${DESTDIR:-}$file"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f "$target"
    echo "Removed $target"
  fi
done
(cd "$scratch" && find . -mindepth 1 -type d) | sed 's|^\.||' | sort -r | while read -r dir; do
  rmdir "${DESTDIR:-}$dir" 2>/dev/null || true
done
