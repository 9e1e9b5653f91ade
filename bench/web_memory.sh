#!/bin/sh
# Memory and launch time of the running application with its two windows'
# pages loaded, side by side with two bare WebKitGTK programs
# (bench/bare_webview.cpp): "bare" shows the same two pages (the yardstick of
# the shell's own overhead), "one" is the one-page kind (one view, a small
# page, one round trip: the yardstick of the whole application).
#
#   bench/web_memory.sh [PENLORE_BIN] [RUNS] [BARE_BIN]
#       defaults: build/desktop/penlore-desktop, 5, build/bench/bare_webview
#
# Each run starts each program (the two alternating which goes first) under a
# temporary HOME on a virtual display of its own, waits for its first command
# answer (at most 60 s) and SETTLE seconds more (default 15: the web process
# grows for some seconds after the first answer and then settles), sums the "Pss:" lines of
# /proc/PID/smaps_rollup over the process tree (and the private pages, which
# other programs mapping the same libraries do not change), counts the web
# processes, and stops it. Launch: from the exec of the program to the moment
# its first command answer is handed to a page (both programs write that
# moment with PENLORE_BENCH_TRACE=1), and the processor time the web process's
# main thread has taken by then. The bare window serves the front end
# from the build the application embeds (web-dist beside PENLORE_BIN).
# Without BARE_BIN only the application is measured.
# BEFORE=PATH adds an earlier build of the application to each round (a copy
# of its program, which embeds its front end), so that a change is measured
# side by side with what it replaced. PROGRAMS picks the programs measured
# (default "app bare one", with "before" when BEFORE is set), e.g.
# PROGRAMS="app before one" SETTLE=1 for the launch alone.
# Medians and the ratios application/bare are printed last.
set -e
BIN=${1:-build/desktop/penlore-desktop}
RUNS=${2:-5}
BARE=${3:-build/bench/bare_webview}
SETTLE=${SETTLE:-15}
BEFORE=${BEFORE:-}
BIN=$(readlink -f "$BIN")
BARE=$(readlink -f "$BARE" 2>/dev/null || true)
[ -z "$BEFORE" ] || BEFORE=$(readlink -f "$BEFORE")
DIST=$(dirname "$BIN")/web-dist

if [ -z "$PL_WEB_MEMORY_INNER" ]; then
  exec env PL_WEB_MEMORY_INNER=1 BEFORE="$BEFORE" xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    env NO_AT_BRIDGE=1 sh "$0" "$BIN" "$RUNS" "$BARE"
fi

TICKS=$(getconf CLK_TCK)

tree_pids() {
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}

median() {
  printf '%s\n' $1 | sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print 0}'
}

# measure NAME PROGRAM [ARG]: one run; appends to NAME's result lists.
measure() {
  name=$1
  shift
  home=$(mktemp -d /tmp/pl-web-memory-XXXXXX)
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache PENLORE_BENCH_TRACE=1 \
    python3 -c 'import os, sys, time
print("penlore-bench exec", time.monotonic_ns(), file=sys.stderr, flush=True)
os.execv(sys.argv[1], sys.argv[1:])' "$@" >/dev/null 2>"$home/stderr" &
  pid=$!
  waited=0
  while [ "$waited" -lt 600 ] && ! grep -q "first-answer" "$home/stderr" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  # What the web process's main thread has run by the first answer (user and
  # system time; read within a tenth of a second of it): the page's parse,
  # style and script work, which a loaded machine does not change the way it
  # changes the wall time.
  main_cpu=0
  for p in $(tree_pids "$pid"); do
    case "$(cat /proc/"$p"/comm 2>/dev/null)" in WebKitWebProces*)
      ticks=$(awk '{print $14 + $15}' /proc/"$p"/task/"$p"/stat 2>/dev/null || echo 0)
      main_cpu=$((main_cpu + ${ticks:-0} * 1000 / TICKS)) ;;
    esac
  done
  sleep "$SETTLE"
  pids=$(tree_pids "$pid")
  total=0
  private=0
  web=0
  each=""
  for p in $pids; do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
    kb=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    private=$((private + ${kb:-0}))
    each="$each $(cut -c1-16 /proc/"$p"/comm 2>/dev/null) $((${kb:-0} / 1024))"
    case "$(cat /proc/"$p"/comm 2>/dev/null)" in WebKitWebProces*) web=$((web + 1)) ;; esac
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The web processes end with their program; wait for them before the next run.
  for p in $pids; do
    n=0
    while [ -d /proc/"$p" ] && [ "$n" -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
  done
  launch=$(awk '$1 == "penlore-bench" && $2 == "exec" {s = $3}
                $1 == "penlore-bench" && $2 == "first-answer" {a = $3}
                END {if (s && a) printf "%d", (a - s) / 1000000; else print "none"}' "$home/stderr")
  rm -rf "$home" 2>/dev/null || true
  echo "run $i $name: PSS $((total / 1024)) MiB, private $((private / 1024)) MiB, $web web process(es), first answer after $launch ms, web main thread $main_cpu ms CPU by then"
  echo "  private MiB by process:$each"
  eval "${name}_pss=\"\$${name}_pss $total\"; ${name}_private=\"\$${name}_private $private\"; ${name}_web=\"\$${name}_web $web\""
  [ "$launch" = none ] || eval "${name}_launch=\"\$${name}_launch $launch\""
  eval "${name}_cpu=\"\$${name}_cpu $main_cpu\""
  eval "${name}_launches=\"\$${name}_launches $launch\""
}

[ -x "$BARE" ] && [ -d "$DIST" ] || BARE=""
if [ -z "$PROGRAMS" ]; then
  PROGRAMS=app
  [ -z "$BARE" ] || PROGRAMS="$PROGRAMS bare one"
  [ -z "$BEFORE" ] || PROGRAMS="$PROGRAMS before"
fi
count=$(echo $PROGRAMS | wc -w)

# measure_program NAME: one run of one of the programs.
measure_program() {
  case $1 in
    app) measure app "$BIN" ;;
    before) measure before "$BEFORE" ;;
    bare) measure bare "$BARE" "$DIST" ;;
    one) measure one "$BARE" --one-page ;;
  esac
}

i=0
while [ "$i" -lt "$RUNS" ]; do
  i=$((i + 1))
  # The programs take turns going first.
  shift_by=$((i % count))
  set -- $PROGRAMS
  while [ "$shift_by" -gt 0 ]; do set -- "$@" "$1"; shift; shift_by=$((shift_by - 1)); done
  for program in "$@"; do measure_program "$program"; done
done

report() {
  pss=$(median "$(eval echo \$${1}_pss)")
  private=$(median "$(eval echo \$${1}_private)")
  web=$(median "$(eval echo \$${1}_web)")
  launch=$(median "$(eval echo \$${1}_launch)")
  cpu=$(median "$(eval echo \$${1}_cpu)")
  echo "median $1: PSS $((pss / 1024)) MiB, private $((private / 1024)) MiB, $web web process(es), first answer after $launch ms, web main thread $cpu ms CPU by then"
  eval "${1}_m_pss=$pss ${1}_m_private=$private ${1}_m_launch=$launch"
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for program in $PROGRAMS; do report "$program"; done
# compare A B LABEL: program A against program B (B's name for the reader in LABEL).
compare() {
  awk -v a="$(eval echo \$${1}_m_pss)" -v b="$(eval echo \$${2}_m_pss)" \
      -v ap="$(eval echo \$${1}_m_private)" -v bp="$(eval echo \$${2}_m_private)" \
      -v al="$(eval echo \$${1}_m_launch)" -v bl="$(eval echo \$${2}_m_launch)" \
      -v name="$1" -v label="$3" 'BEGIN {
    printf "%s / %s: PSS %.2fx, private %.2fx, first answer %.2fx\n",
           name, label, a / b, ap / bp, (bl > 0 ? al / bl : 0) }'
  # The launch moves with the machine's load; the runs of a round follow
  # each other, so their ratio is steadier than the ratio of the medians.
  printf '%s\n%s\n' "$(eval echo \$${1}_launches)" "$(eval echo \$${2}_launches)" | awk -v name="$1" -v label="$3" '
    NR == 1 {n = split($0, a)} NR == 2 {split($0, b)}
    END {
      for (i = 1; i <= n; i++) if (a[i] != "none" && b[i] != "none" && b[i] > 0) r[++m] = a[i] / b[i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (r[j] < r[i]) {t = r[i]; r[i] = r[j]; r[j] = t}
      if (m) printf "first answer of %s against %s, median of the %d pairs'"'"' ratios: %.2fx (%.2f-%.2f)\n", name, label, m, r[int((m + 1) / 2)], r[1], r[m]
    }'
}
has() { case " $PROGRAMS " in *" $1 "*) return 0 ;; esac; return 1; }
for program in app before; do
  has "$program" || continue
  has bare && compare "$program" bare "bare window (same two pages)"
  has one && compare "$program" one "one-page window"
done
if has app && has before; then compare app before "before"; fi
