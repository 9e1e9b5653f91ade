#!/bin/sh
# The Debian package: built by CPack, it declares the libraries the program
# links as dependencies, holds the same files under /usr, and its program
# starts from an unpacked root.
#   BUILD_DIR: the build folder.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Packed under a umask that shares everything: the package's folders are
# 0755 and its files 0644 or 0755 all the same.
(umask 000 && cd "$BUILD_DIR" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
info=$(dpkg-deb --info "$deb")
echo "$info" | grep -q '^ Package: penlore-desktop$'
depends=$(echo "$info" | sed -n 's/^ Depends: //p')
for library in libwebkit2gtk-4.1 libgtk-3 libgit2 libsqlite3 libayatana-appindicator3 git openssh-client; do
  echo "$depends" | grep -q "$library" || { echo "Depends lacks $library: $depends"; exit 1; }
done
# What only a part needs is recommended, never required: the Chinese texts
# their font, the assistant's post-edit hook python3.
recommends=$(echo "$info" | sed -n 's/^ Recommends: //p')
for package in fonts-noto-cjk python3; do
  echo "$recommends" | tr ',' '\n' | grep -qx " *$package" || { echo "Recommends lacks $package: $recommends"; exit 1; }
  if echo "$depends" | tr ',' '\n' | grep -q "^ *$package\b"; then echo "Depends holds $package: $depends"; exit 1; fi
done
dpkg-deb -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sort)
for file in ./usr/bin/penlore-desktop ./usr/share/applications/app.penlore.desktop.desktop \
    ./usr/share/metainfo/app.penlore.desktop.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/penlore-desktop.svg \
    ./usr/share/icons/hicolor/48x48/apps/penlore-desktop.png; do
  echo "$files" | grep -qx "$file" || { echo "package lacks $file"; exit 1; }
done
modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/')
[ -z "$modes" ] || { echo "package entries with other modes:"; echo "$modes"; exit 1; }
"$work/root/usr/bin/penlore-desktop" --version | grep -qx "penlore-desktop [0-9.]*"
echo "debian package: 1 passed, 0 failed"
