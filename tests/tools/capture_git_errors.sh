#!/usr/bin/env bash
# Captures what git and ssh really print when a remote cannot be used, and
# writes it as the case table of the classification test
# (tests/cases/git-error-outputs.json). Run it by hand after a git or OpenSSH
# upgrade; it needs sshd (openssh-server) and runs one on 127.0.0.1 for the
# host-key and key cases, stopped on exit. Each case names the message group
# that the output must get; the table is the test's, the outputs are git's.
set -euo pipefail

out="${1:-$(dirname "$0")/../cases/git-error-outputs.json}"
work="$(mktemp -d /tmp/penlore-capture.XXXXXX)"
sshd_pid=""
cleanup() {
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/keys" "$work/local"
ssh-keygen -q -t ed25519 -N '' -C host -f "$work/keys/host"
ssh-keygen -q -t ed25519 -N '' -C host2 -f "$work/keys/host2"
ssh-keygen -q -t ed25519 -N '' -C client -f "$work/keys/client"
ssh-keygen -q -t ed25519 -N '' -C stranger -f "$work/keys/stranger"
cp "$work/keys/client.pub" "$work/authorized_keys"
git init -q --bare "$work/remote.git"
git init -q "$work/local"
mkdir -p "$work/plain-folder"

start_sshd() {
  cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/keys/$1
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
EOF
  mkdir -p /run/sshd 2>/dev/null || true
  /usr/sbin/sshd -f "$work/sshd_config" -E "$work/sshd.log"
  for _ in $(seq 50); do [ -s "$work/sshd.pid" ] && break; sleep 0.1; done
  sshd_pid=$(cat "$work/sshd.pid")
}
stop_sshd() { kill "$sshd_pid"; sshd_pid=""; rm -f "$work/sshd.pid"; sleep 0.2; }

ssh_base="ssh -o BatchMode=yes -o StrictHostKeyChecking=accept-new -o ConnectTimeout=3 -o UserKnownHostsFile=$work/known_hosts"
cases="$work/cases.tsv"
: >"$cases"
# capture NAME GROUP KEY URL: the stderr of `git ls-remote URL` with KEY.
capture() {
  local name="$1" group="$2" key="$3" url="$4" text
  text=$(cd "$work/local" && GIT_TERMINAL_PROMPT=0 GIT_ASKPASS= \
    GIT_SSH_COMMAND="$ssh_base -i $work/keys/$key -o IdentitiesOnly=yes" \
    timeout 20 git ls-remote "$url" 2>&1 >/dev/null || true)
  printf '%s\t%s\t%s\n' "$name" "$group" "$(printf '%s' "$text" | base64 -w0)" >>"$cases"
}

start_sshd host
repo_url="ssh://root@127.0.0.1:$port$work/remote.git"
capture "first contact accepts the host key" none client "$repo_url"
capture "ssh key not accepted" ssh stranger "$repo_url"
capture "missing repository over ssh" not_repository client "ssh://root@127.0.0.1:$port$work/missing.git"
stop_sshd
start_sshd host2
capture "changed host key" host_key client "$repo_url"
stop_sshd
capture "ssh server stopped" network client "$repo_url"
capture "unknown ssh host" network client "git@nonexistent-host.invalid:notes.git"
capture "https server stopped" network client "https://127.0.0.1:$port/notes.git"
capture "unknown https host" network client "https://nonexistent-host.invalid/notes.git"
capture "git daemon stopped" network client "git://127.0.0.1:$port/notes.git"
capture "missing local path" not_repository client "$work/missing"
capture "local folder that is not a repository" not_repository client "$work/plain-folder"
capture "missing file url" not_repository client "file://$work/missing"
capture "ext transport" transport client "ext::sh -c touch% $work/owned"
capture "unknown transport" transport client "foo::bar"
capture "empty transport" transport client "::not a remote::"
capture "unknown url scheme" transport client "foo://example.com/notes.git"

# Forms that need routes or a firewall this machine may not have are kept as
# ssh prints them on such a machine.
python3 - "$cases" "$work" "$port" "$out" <<'EOF'
import base64, json, sys
cases_path, work, port, out = sys.argv[1:]
rows = []
for line in open(cases_path, encoding="utf-8"):
    name, group, text = line.rstrip("\n").split("\t")
    text = base64.b64decode(text).decode("utf-8", "replace")
    # Stable across runs: the temporary folder, the port and the host key
    # fingerprint change every time.
    text = text.replace(work, "/tmp/penlore-capture").replace(port, "22422")
    text = "\n".join(
        "SHA256:<fingerprint>." if l.startswith("SHA256:") else l for l in text.split("\n"))
    rows.append({"name": name, "group": group, "output": text})
fixed = "\nfatal: Could not read from remote repository.\n\nPlease make sure you have the correct access rights\nand the repository exists."
rows += [
    {"name": "no route to host", "group": "network",
     "output": "ssh: connect to host 192.0.2.8 port 22: No route to host" + fixed},
    {"name": "connect blocked by a firewall", "group": "network",
     "output": "ssh: connect to host 192.0.2.7 port 22: Permission denied" + fixed},
    {"name": "connect timed out", "group": "network",
     "output": "ssh: connect to host 10.255.255.1 port 22: Connection timed out" + fixed},
    {"name": "connect timed out (BSD and macOS ssh)", "group": "network",
     "output": "ssh: connect to host 10.255.255.1 port 22: Operation timed out" + fixed},
    {"name": "banner exchange timed out", "group": "network",
     "output": "Connection timed out during banner exchange\nConnection to 10.255.255.1 port 22 timed out" + fixed},
    {"name": "unknown host key with strict checking", "group": "host_key",
     "output": "No ED25519 host key is known for [127.0.0.1]:22422 and you have requested strict checking.\nHost key verification failed." + fixed},
]
with open(out, "w", encoding="utf-8") as f:
    json.dump({"about": "What git 2.39 and OpenSSH 9.2 print for remotes that cannot be used, captured by tests/tools/capture_git_errors.sh, and the message group each must get (none: git succeeded and printed only a notice).",
               "cases": rows}, f, indent=2, ensure_ascii=False)
    f.write("\n")
EOF
echo "wrote $out"
