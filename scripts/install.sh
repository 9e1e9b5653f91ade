#!/usr/bin/env bash
# Installs the build under $DESTDIR$PREFIX and notes in the build folder which
# folders the install made, so that `make uninstall` removes those folders
# and never one that was there before (the system's empty /usr/local/bin).
#   scripts/install.sh BUILD_DIR PREFIX
set -euo pipefail
# The folders of this version's tree.
. "$(dirname "$0")/scratch_install.sh"
made=()
while read -r dir; do
  [ -d "${DESTDIR:-}$dir" ] || made+=("${DESTDIR:-}$dir")
done < <(cd "$scratch" && find . -mindepth 1 -type d | sed 's|^\.||')
cmake --install "$build" --prefix "$prefix"
if [ ${#made[@]} -ne 0 ]; then printf '%s\n' "${made[@]}" >> "$build/install_made_folders.txt"; fi
