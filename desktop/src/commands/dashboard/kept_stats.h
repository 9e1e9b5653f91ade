// The dashboard's figures kept between refreshes while the file watcher
// keeps the index and its walk of the data directory, so that a refresh
// costs what changed since the one before, not what the data directory
// holds:
// - the five counts and the Markdown files' sizes come from the index rows:
//   read once, then only the rows its change notes name since;
// - the other files of the work tree (pictures, attachments, links, files
//   outside the indexed folders, the bookkeeping folder) come from the
//   watcher's walk, found again only once a listing changed; at each
//   refresh those git lists (tracked, or untracked and not ignored) are
//   added by their size;
// - the tracked files and the object store's size from the repository's own
//   files (commands/dashboard/repository_figures.h).
// Nothing walks the work tree or starts git for a refresh (git is asked for
// the packs' size once they changed).
#pragma once

#include <filesystem>
#include <optional>

#include "commands/dashboard/stats.h"

namespace penlore {

// The figures of `root` from what is kept, brought up to date; nothing
// when no watcher keeps the index and its walk (the caller looks at the
// files and asks git instead).
std::optional<Stats> kept_stats(const std::filesystem::path& root);

}  // namespace penlore
