#!/bin/sh
# `make install` into a DESTDIR: the files land where a desktop finds them, the
# desktop entry and the AppStream metainfo validate, the installed program
# starts, and `make uninstall` takes away what the install wrote, files and
# the folders it made, and nothing else: the system's own (empty) folders stay.
#   BUILD_DIR: the build folder; SOURCE_DIR: the checkout.
set -eu
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# As on Debian, /usr/local/bin is there, empty, before anything is installed.
mkdir -p "$stage/usr/local/bin"
DESTDIR="$stage" "$SOURCE_DIR/scripts/install.sh" "$BUILD_DIR" /usr/local >/dev/null

expected="./usr/local/bin/penlore-desktop
./usr/local/share/applications/app.penlore.desktop.desktop
./usr/local/share/metainfo/app.penlore.desktop.metainfo.xml
./usr/local/share/icons/hicolor/scalable/apps/penlore-desktop.svg"
for size in 16 24 32 48 64 128 256 512; do
  expected="$expected
./usr/local/share/icons/hicolor/${size}x${size}/apps/penlore-desktop.png"
done
actual=$(cd "$stage" && find . -type f | sort)
if [ "$actual" != "$(echo "$expected" | sort)" ]; then
  echo "installed tree differs:"; echo "$actual"; exit 1
fi
[ -x "$stage/usr/local/bin/penlore-desktop" ]
for size in 16 256 512; do
  file "$stage/usr/local/share/icons/hicolor/${size}x${size}/apps/penlore-desktop.png" | grep -q "$size x $size"
done

entry="$stage/usr/local/share/applications/app.penlore.desktop.desktop"
desktop-file-validate "$entry"
grep -qx 'Exec=penlore-desktop' "$entry"
grep -qx 'Icon=penlore-desktop' "$entry"
grep -qx 'StartupWMClass=penlore-desktop' "$entry"
appstreamcli validate --no-net "$stage/usr/local/share/metainfo/app.penlore.desktop.metainfo.xml" >/dev/null

"$stage/usr/local/bin/penlore-desktop" --version | grep -qx "penlore-desktop [0-9.]*"

DESTDIR="$stage" "$SOURCE_DIR/scripts/uninstall.sh" "$BUILD_DIR" /usr/local >/dev/null
left=$(cd "$stage" && find . -mindepth 1 | sort)
if [ "$left" != "$(printf './usr\n./usr/local\n./usr/local/bin')" ]; then echo "left after uninstall:"; echo "$left"; exit 1; fi

# Into an empty DESTDIR every folder is the install's own: none is left.
rm -rf "$stage"/usr
DESTDIR="$stage" "$SOURCE_DIR/scripts/install.sh" "$BUILD_DIR" /usr/local >/dev/null
DESTDIR="$stage" "$SOURCE_DIR/scripts/uninstall.sh" "$BUILD_DIR" /usr/local >/dev/null
left=$(cd "$stage" && find . -mindepth 1)
if [ -n "$left" ]; then echo "left after uninstall into an empty folder:"; echo "$left"; exit 1; fi
echo "install tree: 1 passed, 0 failed"
