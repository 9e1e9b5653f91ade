#!/bin/sh
# A note created through the test tool: its answer, its file, its commit and
# the two events of the background sync, in order.
set -eu
: "${PENLORE_COMMAND:?path of penlore-command}"
HOME=$(mktemp -d)
export HOME GIT_CONFIG_GLOBAL="$HOME/.gitconfig"
trap 'rm -rf "$HOME"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
out=$("$PENLORE_COMMAND" create_note '{"content":"before setup"}' 2>/dev/null) || status=$?
[ "$status" = 1 ] && [ "$out" = 'Penlore not initialized' ] || fail "before setup: $status $out"

git init -q -b main "$HOME/.penlore"
# As setup leaves it: the index and other bookkeeping in .metadata stay out of
# the repository (staging a database that is being written fails).
printf '.metadata/\n.ssh/\n.backups/\n' > "$HOME/.penlore/.gitignore"
out=$("$PENLORE_COMMAND" create_note '{"content":"hello from the tool"}' 2>"$HOME/events")
path="notes/scratch/$(date +%Y-%m-%d)-001.md"
[ "$out" = "{\"success\":true,\"path\":\"$path\",\"message\":\"Note created: $path\"}" ] || fail "create_note printed $out"
grep -q 'hello from the tool' "$HOME/.penlore/$path" || fail "note file missing"
expected='event git-sync-start null
event git-sync-end {"ok":true,"message":"Saved locally"}'
[ "$(cat "$HOME/events")" = "$expected" ] || fail "events: $(cat "$HOME/events")"
[ "$(git -C "$HOME/.penlore" log -1 --format=%s)" = 'note: hello from the tool' ] || fail "commit message"

status=0
out=$("$PENLORE_COMMAND" delete_note '{"filePath":"../outside.md"}' 2>/dev/null) || status=$?
[ "$status" = 1 ] && [ "$out" = 'Path must not leave the data directory: ../outside.md' ] || fail "refusal: $out"

echo ok
