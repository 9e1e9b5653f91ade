#!/bin/sh
# What `make install` (cmake --install) puts in place is readable by every
# user whatever the installer's umask: folders 0755, files 0644, the program
# 0755, under a umask that would have left them shared (000) or private (077).
set -eu
build=$(dirname "$(dirname "$PENLORE_COMMAND")")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for mask in 000 077; do
  prefix="$root/$mask"
  (umask "$mask" && cmake --install "$build" --prefix "$prefix" >/dev/null)
  bad=$(find "$prefix" \( \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 ! -perm 0755 \) \) -print)
  if [ -n "$bad" ]; then
    echo "umask $mask: wrong modes:" >&2
    find "$prefix" -exec stat -c '%a %n' {} + >&2
    exit 1
  fi
  test "$(stat -c %a "$prefix/bin/penlore-desktop")" = 755
  test "$(find "$prefix" -type f | wc -l)" -gt 1
done
echo "install modes: 1 passed, 0 failed"
