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

# A conflict copy is told by the sync that kept it, once: the next run of
# the tool does not tell it again.
git config --global user.name Tester
git config --global user.email tester@example.invalid
git init -q --bare -b main "$HOME/origin.git"
data="$HOME/.penlore"
git -C "$data" init -q -b main
git -C "$data" remote add origin "$HOME/origin.git"
printf '.metadata/\n' > "$data/.gitignore"
mkdir -p "$data/.metadata"
printf '[git]\nremote = "%s"\nbranch = "main"\n' "$HOME/origin.git" > "$data/.metadata/config.toml"
mkdir -p "$data/notes/manual"
printf '# Plan\n\nbase\n' > "$data/notes/manual/plan.md"
"$PENLORE_COMMAND" sync_to_git >/dev/null || fail "first sync failed"
git clone -q "$HOME/origin.git" "$HOME/other"
printf '# Plan\n\nthere\n' > "$HOME/other/notes/manual/plan.md"
git -C "$HOME/other" commit -qam there
git -C "$HOME/other" push -q origin HEAD:main
printf '# Plan\n\nhere\n' > "$data/notes/manual/plan.md"
out=$("$PENLORE_COMMAND" sync_to_git) || fail "conflicting sync failed: $out"
case "$out" in *conflict*plan.conflict-*) ;; *) fail "the conflicting sync named no copy: $out" ;; esac
out=$("$PENLORE_COMMAND" sync_to_git) || fail "next sync failed: $out"
case "$out" in *conflict*) fail "the next sync told the copy again: $out" ;; esac

echo ok
