#!/bin/sh
# Includes point down the layers. Each folder below may include its own
# headers and those of the layers listed after it, nothing above:
#   core:    utils < storage < logs < sync < capture;
#            inject beside sync, on storage;
#            within storage, files < index;
#            within sync, git < merge < working_tree < commit < remote < the
#            engine (sync/*), whose progress lines, logs and machine name
#            every part may include
#   desktop: context on utils; lib on the core; updater on lib;
#            platform (its interfaces) on updater; commands on platform;
#            the GTK shell (platform/linux, main.cpp) on everything.
root=$(cd "$(dirname "$0")/../.." && pwd)
core="utils/ storage/ logs/ sync/ capture/ inject/"
failed=0

check() {
  folder=$1
  allowed=$2
  files=$(find "$root/$folder" -path "$root/desktop/src/platform/linux" -prune -o \
    -type f \( -name '*.h' -o -name '*.cpp' \) -print)
  for file in $files; do
    bad=$(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | awk -v allowed="$allowed" '
      BEGIN { n = split(allowed, prefixes, " ") }
      index($0, "/") == 0 { next }
      {
        ok = 0
        for (i = 1; i <= n; i++) if (index($0, prefixes[i]) == 1) ok = 1
        if (!ok) print
      }')
    for include in $bad; do
      echo "${file#$root/} includes $include, above its layer"
      failed=1
    done
  done
}

check core/src/utils "utils/"
check core/src/storage/files "utils/ storage/files/"
check core/src/storage "utils/ storage/"
check core/src/logs "utils/ storage/ logs/"
check core/src/sync "utils/ storage/ logs/ sync/"
sync_leaves="utils/ storage/ logs/ sync/progress.h sync/logs.h sync/machine_name.h"
check core/src/sync/git "$sync_leaves sync/git/"
check core/src/sync/merge "$sync_leaves sync/git/ sync/merge/"
check core/src/sync/working_tree "$sync_leaves sync/git/ sync/merge/ sync/working_tree/"
check core/src/sync/commit "$sync_leaves sync/git/ sync/merge/ sync/working_tree/ sync/commit/"
check core/src/sync/remote "$sync_leaves sync/git/ sync/merge/ sync/working_tree/ sync/commit/ sync/remote/"
check core/src/capture "utils/ storage/ logs/ sync/ capture/"
check core/src/inject "utils/ storage/ inject/"
check desktop/context "utils/"
check desktop/src/lib "$core lib/"
check desktop/src/updater "$core lib/ updater/"
check desktop/src/platform "$core lib/ updater/ platform/"
check desktop/src/commands "$core lib/ updater/ platform/ commands/"
exit $failed
