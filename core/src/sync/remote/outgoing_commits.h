// Nothing is pushed that the sync's own commit would not take
// (path_kinds.h). A commit made by hand in the data folder (`git add -A &&
// git commit`, a `git stash pop` resolved with its markers in) can hold what
// the commit leaves out: a link to a path of this machine outside the folder,
// a repository of its own as a gitlink, a note with conflict markers git left
// in it, a folder kept on this machine (its configuration and its token), a
// file too large for the remote. Before a push, each commit the remote lacks
// is read for what it brings that none of its parents held; the first that
// brings such an entry stops the push, named with the way to take it back.
//
// A note's conflict markers are git's where git had the path unmerged (the
// index keeps a resolve-undo record of it, path_kinds.h); lines a user
// typed that read as markers are theirs. The sync's own commits were
// checked for size and markers when their files were staged: a push of
// them reads no blob but a link's, and not the index.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace penlore {

// Why the commits of HEAD that "origin"'s `branch` lacks (its tracking
// reference; every commit when there is none) must not be pushed, naming
// the first that brings what no sync commits and how to take it back;
// nothing when they may go.
std::optional<std::string> unpushable_commit(const std::filesystem::path& repo,
                                             const std::string& branch);

}  // namespace penlore
