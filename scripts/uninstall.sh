#!/usr/bin/env bash
# Removes what `make install` put under $DESTDIR$PREFIX: the files come from
# installing the build once more into a scratch folder, so they are exactly
# the files of this version, whether or not this build folder installed them;
# the folders are those that scripts/install.sh noted it made (in this build
# folder), each removed when it is left empty. A folder that was there before
# the install stays, empty or not.
#   scripts/uninstall.sh BUILD_DIR PREFIX
set -euo pipefail
. "$(dirname "$0")/scratch_install.sh"
(cd "$scratch" && find . -type f -o -type l) | sed 's|^\.||' | while read -r file; do
  target="${DESTDIR:-}$file"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f "$target"
    echo "Removed $target"
  fi
done
record="$build/install_made_folders.txt"
[ -f "$record" ] || exit 0
# This uninstall's folders: those in DESTDIR when one is given, else the
# prefix and what is below it.
ours() {
  if [ -n "${DESTDIR:-}" ]; then
    case "$1" in "$DESTDIR"/*) return 0 ;; esac
  else
    case "$1" in "$prefix" | "$prefix"/*) return 0 ;; esac
  fi
  return 1
}
kept=$(mktemp)
trap 'rm -rf "$scratch" "$kept"' EXIT
# Deepest first, so that a folder emptied by its last child goes too.
sort -r -u "$record" | while read -r dir; do
  if ours "$dir"; then
    rmdir "$dir" 2>/dev/null || { [ ! -d "$dir" ] || echo "$dir" >> "$kept"; }
  else
    echo "$dir" >> "$kept"
  fi
done
if [ -s "$kept" ]; then sort -u "$kept" > "$record"; else rm -f "$record"; fi
