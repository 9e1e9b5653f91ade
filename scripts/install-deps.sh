#!/usr/bin/env bash
# Installs the Debian packages Penlore needs to build, test and run, but only
# those that dpkg reports missing: a machine that has them all needs no network.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates tzdata openssh-client
  libgit2-dev libsqlite3-dev nlohmann-json3-dev libtomlplusplus-dev libre2-dev libicu-dev
  libhowardhinnant-date-dev libssl-dev libpng-dev libcurl4-openssl-dev libspdlog-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libbrotli-dev libx11-dev clang libclang-rt-14-dev lld
  libwebkit2gtk-4.1-dev libgtk-3-dev libayatana-appindicator3-dev libkeybinder-3.0-dev libnotify-dev
  xvfb xauth dbus-daemon xdotool xclip dunst webkit2gtk-driver chromium minisign ripgrep
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
