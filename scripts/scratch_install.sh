# Sourced by install.sh and uninstall.sh with their arguments (BUILD_DIR
# PREFIX): installs this version's tree into a scratch folder, $scratch
# (removed at exit), where its files and folders are listed.
build=${1:?build folder}
prefix=${2:?prefix}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
