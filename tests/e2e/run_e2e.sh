#!/bin/sh
# Runs end-to-end test files (default: all of them, one after the other) on a
# virtual display and a session bus of their own (with_display.sh), so that
# runs of different files can go side by side. CTest runs one file per test.
#   PENLORE_BIN, X_HELPER, WEB_DIST: the program, the X helper and the web build.
set -e
cd "$(dirname "$0")"
[ $# -gt 0 ] || set -- ./*.test.mjs
exec sh ./with_display.sh node --test --test-concurrency=1 "$@"
