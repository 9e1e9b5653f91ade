#!/bin/sh
# `make install` after `make test WERROR=ON` (as CI runs it) reuses the build:
# its configure keeps the folder's warnings-as-errors setting, and it builds
# the program it installs, not the test programs. Checked on a folder of its
# own, configured but not built, with the commands ninja would run for it.
#   SOURCE_DIR: the checkout.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake -S "$SOURCE_DIR" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLORE_WERROR=ON -DPENLORE_BENCH=OFF >/dev/null
# What `make install` runs, without the packages it would install (the machine has them).
steps=$(make -s -C "$SOURCE_DIR" -o deps -o web-deps -n install BUILD_DIR="$scratch" JOBS=1)
(cd "$SOURCE_DIR" && eval "$(echo "$steps" | grep '^cmake -S ')")
grep -qx 'PENLORE_WERROR:BOOL=ON' "$scratch/CMakeCache.txt" || { echo "the install's configure turned off warnings as errors"; exit 1; }
# The commands of the targets the install's build names (all of them when it names none).
targets=$(echo "$steps" | grep '^cmake --build ' | sed -n 's/.*--target //p')
commands=$(ninja -C "$scratch" -t commands ${targets:-all})
if echo "$commands" | grep -q ' tests/CMakeFiles/'; then
  echo "the install builds test programs:"; echo "$commands" | grep -o ' -o tests/CMakeFiles/[^ ]*' | head; exit 1
fi
echo "$commands" | grep -q -- '-o desktop/penlore-desktop ' || { echo "the install does not build the program"; exit 1; }
echo "make install: 1 passed, 0 failed"
