#!/bin/sh
# Includes point down the layers. Each folder below may include its own
# headers and those of the layers listed after it, nothing above:
#   core:    utils < secrets < storage < logs < sync < capture;
#            inject beside sync, on storage;
#            the secret detector (secrets) on utils alone, its files
#            without an include cycle among them;
#            within storage, files < index;
#            within sync, git < merge < working_tree < commit < remote < the
#            engine (sync/*), whose progress lines, logs and machine name
#            every part may include
#   desktop: context on utils; lib on the core; updater on lib;
#            platform (its interfaces) on updater; commands on platform;
#            the GTK shell (platform/linux, main.cpp) on everything;
#            of the sync, every part of the desktop sees only its face
#            (sync_face below), never the parts behind it.
root=$(cd "$(dirname "$0")/../.." && pwd)
core="utils/ secrets/ storage/ logs/ sync/ capture/ inject/"
failed=0

# The sync's headers the desktop may include: the engine's calls, its
# answers and logs, the remote's set-up and questions, the reading of the
# data directory while a pull runs, the conflict copies' names. Everything
# else below sync/ is the engine's own; a header added here is a call the
# desktop makes of the engine, weighed as such.
sync_face="sync/commit_sync.h sync/logs.h sync/progress.h sync/kept_announcer.h
  sync/repository_state.h sync/git/git_errors.h sync/git/git_runner.h
  sync/git/git2_handles.h sync/git/network_lock.h sync/merge/merge_conflicts.h
  sync/commit/watched_changes.h sync/working_tree/data_dir_reader.h
  sync/working_tree/kept_local_files.h sync/working_tree/working_tree_move.h
  sync/remote/remote_history.h sync/remote/remote_integration.h
  sync/remote/remote_url.h sync/remote/repo_queries.h sync/remote/repo_setup.h"

# Every file of `folder` includes only headers whose path begins with one of
# `allowed` (a folder ends in '/', a header is named whole); what follows
# goes to find before its tests (a folder left to a check of its own).
check() {
  folder=$1
  allowed=$2
  shift 2
  # One awk reads every file of the folder: a sed and an awk per file took
  # a minute and a half on a busy machine.
  find "$root/$folder" "$@" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 -r awk -v allowed="$allowed" -v root="$root/" '
      BEGIN { n = split(allowed, prefixes, " ") }
      /^#include "[^"]*"/ {
        include = $0
        sub(/^#include "/, "", include)
        sub(/".*/, "", include)
        if (index(include, "/") == 0) next
        ok = 0
        for (i = 1; i <= n; i++) {
          if (prefixes[i] ~ /\/$/ ? index(include, prefixes[i]) == 1 : include == prefixes[i]) ok = 1
        }
        if (!ok) {
          print substr(FILENAME, length(root) + 1) " includes " include ", above its layer or behind the face of the sync"
          bad = 1
        }
      }
      END { exit bad }' || failed=1
}

# The files of a folder include one another without a cycle. A header and
# its source count as one file (what the one declares the other defines), so
# that a cycle through either is found: `a.cpp` including `b.h` and `b.cpp`
# including `a.h` is one.
acyclic() {
  folder=$1
  for file in $(find "$root/$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \)); do
    name=$(basename "$file")
    sed -n "s|^#include \"${folder#core/src/}/\([^\"/]*\)\.h\".*|${name%.*} \1|p" "$file"
  done | awk -v folder="$folder" '
    $1 != $2 { edges[$1] = edges[$1] " " $2; nodes[$1] = 1; nodes[$2] = 1 }
    # 1: on the path being walked, 2: walked, no cycle through it.
    function walk(node, path,    count, next_nodes, i) {
      if (state[node] == 2) return 0
      if (state[node] == 1) {
        print folder ": an include cycle:" substr(path, index(path " ", " " node " ")) " " node
        return 1
      }
      state[node] = 1
      count = split(edges[node], next_nodes, " ")
      for (i = 1; i <= count; i++) if (walk(next_nodes[i], path " " node)) return 1
      state[node] = 2
      return 0
    }
    END { for (node in nodes) if (walk(node, "")) exit 1 }' || failed=1
}

check core/src/utils "utils/"
check core/src/secrets "utils/ secrets/"
acyclic core/src/secrets
check core/src/storage/files "utils/ secrets/ storage/files/"
check core/src/storage "utils/ secrets/ storage/"
check core/src/logs "utils/ secrets/ storage/ logs/"
check core/src/sync "utils/ secrets/ storage/ logs/ sync/"
sync_leaves="utils/ secrets/ storage/ logs/ sync/progress.h sync/logs.h sync/machine_name.h"
check core/src/sync/git "$sync_leaves sync/git/"
check core/src/sync/merge "$sync_leaves sync/git/ sync/merge/"
check core/src/sync/working_tree "$sync_leaves sync/git/ sync/merge/ sync/working_tree/"
check core/src/sync/commit "$sync_leaves sync/git/ sync/merge/ sync/working_tree/ sync/commit/"
check core/src/sync/remote "$sync_leaves sync/git/ sync/merge/ sync/working_tree/ sync/commit/ sync/remote/"
check core/src/capture "utils/ secrets/ storage/ logs/ sync/ capture/"
check core/src/inject "utils/ secrets/ storage/ inject/"
check desktop/context "utils/"
desktop_core=$(echo "$core" | sed 's| sync/||')" $sync_face"
check desktop/src/lib "$desktop_core lib/"
check desktop/src/updater "$desktop_core lib/ updater/"
check desktop/src/platform "$desktop_core lib/ updater/ platform/" \
  -path "$root/desktop/src/platform/linux" -prune -o
check desktop/src/commands "$desktop_core lib/ updater/ platform/ commands/"
# The GTK shell on everything the desktop holds, and the core's face.
shell="$desktop_core context/ lib/ updater/ platform/ commands/"
check desktop/src/platform/linux "$shell"
check desktop/src "$shell" -maxdepth 1
exit $failed
