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

out=$("$PENLORE_COMMAND" get_sync_logs)
[ "$out" = '[]' ] || fail "get_sync_logs before any log printed $out"

# A sync log in the data directory is listed with its whole text.
mkdir -p "$HOME/.penlore/.metadata/sync_logs"
printf '=== Penlore Sync Log ===\nOperation: manual sync\n' > "$HOME/.penlore/.metadata/sync_logs/sync_2024-01-01_10-00-00_000.log"
out=$("$PENLORE_COMMAND" get_sync_logs '{}')
expected='[{"filename":"sync_2024-01-01_10-00-00_000.log","content":"=== Penlore Sync Log ===\nOperation: manual sync\n"}]'
[ "$out" = "$expected" ] || fail "get_sync_logs printed $out"

out=$("$PENLORE_COMMAND" clear_sync_logs)
[ "$out" = '"cleared"' ] || fail "clear_sync_logs printed $out"

echo ok
