#!/bin/sh
# Runs a test command with a home, a temporary folder and the folders that
# programs keep things in for later (caches, settings, logs, runtime
# sockets) of its own, and removes them all afterwards: nothing that the
# programs a test starts leave behind (the web view's and Chromium's caches
# and crash reports, GTK's settings cache, the accessibility bus, npm's logs,
# Node's compile cache) stays in the runner's home or in /tmp.
#   tests/private_home.sh COMMAND [ARGUMENT...]
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/penlore-test-home.XXXXXX") || exit 1
# The runtime folder holds sockets, whose paths are short (108 bytes): it
# stands in /tmp itself under a short name, so that a program that puts a
# folder of sockets there (the sync's shared SSH connection) finds room for
# it, where it would fall back to /tmp and leave the folder behind.
run=$(mktemp -d /tmp/plr.XXXXXX) || { rm -rf "$root"; exit 1; }
trap 'rm -rf "$root" "$run"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -m 700 "$root/home" "$root/tmp"
export HOME="$root/home"
export TMPDIR="$root/tmp"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$run"
export npm_config_cache="$HOME/.npm"
export npm_config_logs_dir="$HOME/.npm/_logs"
export npm_config_update_notifier=false
export NODE_COMPILE_CACHE="$XDG_CACHE_HOME/node-compile-cache"
"$@"
