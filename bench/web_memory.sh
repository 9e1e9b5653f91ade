#!/bin/sh
# Memory of the running application with its two windows' pages loaded: the
# proportional set size (PSS) of the program and every process below it (the
# web and network processes), and the number of web processes.
#
#   bench/web_memory.sh [PENLORE_BIN] [RUNS]      (default build/desktop/penlore, 5)
#
# Each run starts the program under a temporary HOME on a virtual display of
# its own, waits SETTLE seconds (default 8) for both pages to load, sums the
# "Pss:" lines of /proc/PID/smaps_rollup over the process tree (and the
# private pages, which other programs mapping the same libraries do not
# change), and stops it.
# The median of the runs is printed last.
set -e
BIN=${1:-build/desktop/penlore}
RUNS=${2:-5}
SETTLE=${SETTLE:-8}
BIN=$(readlink -f "$BIN")

if [ -z "$PL_WEB_MEMORY_INNER" ]; then
  exec env PL_WEB_MEMORY_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    env NO_AT_BRIDGE=1 sh "$0" "$BIN" "$RUNS"
fi

tree_pids() {
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}

results=""
i=0
while [ "$i" -lt "$RUNS" ]; do
  i=$((i + 1))
  home=$(mktemp -d /tmp/pl-web-memory-XXXXXX)
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache "$BIN" >/dev/null 2>&1 &
  pid=$!
  sleep "$SETTLE"
  total=0
  private=0
  web=0
  for p in $(tree_pids "$pid"); do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
    kb=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    private=$((private + ${kb:-0}))
    case "$(cat /proc/"$p"/comm 2>/dev/null)" in WebKitWebProces*) web=$((web + 1)) ;; esac
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo "run $i: PSS $((total / 1024)) MiB, private $((private / 1024)) MiB over the process tree, $web web process(es)"
  results="$results $total"
done
median=$(printf '%s\n' $results | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median PSS: $((median / 1024)) MiB"
