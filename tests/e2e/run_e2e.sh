#!/bin/sh
# Runs the end-to-end tests on a virtual display with a session bus of their own.
#   PENLORE_BIN, X_HELPER, WEB_DIST: the program, the X helper and the web build.
set -e
cd "$(dirname "$0")"
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  env NO_AT_BRIDGE=1 node --test --test-concurrency=1 ./*.test.mjs
