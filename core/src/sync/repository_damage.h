// A repository that a power cut or a failing disk left damaged in spite of
// the flushes (git_dir_flush.h): an object file that is empty, a reference
// that names nothing. Such a repository is never acted on as if whole:
// every commit, pull and push refuses (repository_state.h), names what is
// damaged as git names it, and changes nothing, where git and libgit2 would
// answer only "cannot be peeled" or "corrupted loose reference" at every
// sync, or write a new commit over an object that holds nothing.
//
// One unit, read as a row: what is looked at, the words for each finding,
// and the way out. What is looked at costs stat calls and reads of a few
// bytes: HEAD, its branch and the branch's remote-tracking reference, and
// the size of every loose object in a fan-out folder whose entries changed
// since this process last found it whole (the first look of a process
// looks at them all: a power cut ends the process that wrote them). A
// damaged object inside a pack, an object file a failing disk empties in
// place while the process runs, or one a reference reaches only through
// others, is left to git's own reading, whose failure the sync reports as
// it comes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/window_text.h"

namespace penlore {

// The answer of a damaged repository: "{folder}" is the data folder,
// "{paths}" what `repository_damage` found.
inline constexpr std::string_view kDamagedRepositoryAnswer = window_text(
    "The repository in {folder} is damaged, as a power cut or a failing disk can leave it: "
    "{paths}. Every note stays as it is in the folder. `git fsck --full`, run there, names "
    "every damaged object and reference; repair them until it reports none, then sync again.");

// What is damaged in the repository of `repo` (whose own folder is
// `git_dir`), in git's words, one finding each ("object file
// .git/objects/ab/cd… is empty", "broken ref refs/heads/main"); empty when
// nothing looked at is.
std::vector<std::string> repository_damage(const std::filesystem::path& repo,
                                           const std::filesystem::path& git_dir);

}  // namespace penlore
