#!/bin/sh
# The record of test costs that a fresh build folder starts from
# (test_costs.txt) reaches the tests it names: ctest reads a name in it up
# to the first space, so no test's name may hold one, and every row must
# name a test of this build, or the test it meant starts last.
#   BUILD_DIR: the build folder; COSTS: the record.
set -eu
names=$(mktemp)
trap 'rm -f "$names"' EXIT
ctest --test-dir "$BUILD_DIR" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort >"$names"
[ -s "$names" ] || { echo "ctest listed no tests"; exit 1; }
spaced=$(grep ' ' "$names" || true)
if [ -n "$spaced" ]; then
  echo "test names holding a space, which ctest's record of costs cannot name:"; echo "$spaced"; exit 1
fi
malformed=$(awk 'NF != 3' "$COSTS")
if [ -n "$malformed" ]; then
  echo "rows of $COSTS that are not a name, a count and seconds:"; echo "$malformed"; exit 1
fi
unnamed=$(awk '{print $1}' "$COSTS" | sort | comm -23 - "$names")
if [ -n "$unnamed" ]; then
  echo "rows of $COSTS that name no test of the build:"; echo "$unnamed"; exit 1
fi
