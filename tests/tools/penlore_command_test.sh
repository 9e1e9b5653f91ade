#!/bin/sh
# Runs commands through the test tool under a throw-away HOME.
set -eu
: "${PENLORE_COMMAND:?path of penlore-command}"
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$PENLORE_COMMAND" get_runtime_platform '{}')
[ "$out" = '"desktop"' ] || fail "get_runtime_platform printed $out"

out=$("$PENLORE_COMMAND" get_runtime_info)
[ "$out" = '{"family":"desktop","os":"linux"}' ] || fail "get_runtime_info printed $out"

status=0
out=$("$PENLORE_COMMAND" Get_runtime_platform) || status=$?
[ "$status" = 1 ] || fail "unknown command exit status $status"
[ "$out" = 'Command Get_runtime_platform not found' ] || fail "unknown command printed $out"

echo ok
