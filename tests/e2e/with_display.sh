#!/bin/sh
# Runs a command on a virtual display (1280×800, 24 bits) and a session bus
# of its own, so that runs can go side by side: the clipboard, the tray and
# the windows they look at are their display's and their bus's alone.
set -e
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# The server picks a free display itself and writes its number once it
# accepts clients. It listens on the abstract socket alone, which clients
# try first: a socket file would need /tmp/.X11-unix, which it makes and
# leaves behind. Its keys do not repeat (-r): on a busy machine xdotool can
# be held up between a key's press and its release for longer than the
# repeat's delay, and the key came twice ("ttwo").
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -nolisten unix -noreset -r 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
while [ ! -s "$work/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null; then
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
# The session bus's socket goes into the work folder too: the system's
# session configuration puts it into /tmp, where a bus ended by a signal
# leaves it.
cat > "$work/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
DISPLAY=":$(cat "$work/display")" dbus-run-session --config-file="$work/session.conf" -- env NO_AT_BRIDGE=1 "$@"
