// Test support: a small world of two machines, A and B, and their bare
// remote, in which A has synced its side of conflicts of several kinds and
// B has made its own side and not synced yet; then a check that, after
// syncs on both machines, nothing either of them typed is lost. Remotes are
// named relative to each clone, so that a copy of the world's folder (cp -a)
// is a world of its own. Header-only; used by the test that cuts B's sync
// off at every step and by the benchmark that cuts it off at random times.
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conflict_markers_in.h"
#include "files_below.h"
#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/working_tree/working_tree_move.h"
#include "temp_home.h"
#include "utils/text_file.h"

namespace penlore::testing {

// Lines typed on A (synced first) and on B.
inline const std::vector<std::string> kWorldTypedLines = {
    "A-same-line", "B-same-line", "A-in-renamed", "B-in-old-name", "A-in-beta", "B-in-alpha",
    "B-edit-of-deleted", "A-new-note", "B-new-note", "A-lines-top", "B-lines-bottom"};

inline std::string world_git(const std::string& args, const std::filesystem::path& dir) {
  return shell_output("git -C " + sh_quote(dir) + " " + args + " 2>&1");
}

inline std::vector<std::string> world_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Makes the remote and the two machines of a world under `root`
// (origin.git, a, b), nothing synced yet; false when git failed.
inline bool make_world_machines(const std::filesystem::path& root) {
  if (run_shell("git init -q --bare -b main " + sh_quote(root / "origin.git")) != 0) return false;
  for (const char* name : {"a", "b"}) {
    const std::filesystem::path clone = root / name;
    if (run_shell("git init -q -b main " + sh_quote(clone)) != 0) return false;
    if (!create_layout(clone).ok()) return false;
    world_git("remote add origin ../origin.git", clone);
    write_repo_config(clone, "remote = \"../origin.git\"\nbranch = \"main\"\n");
  }
  return true;
}

// Makes the world under `root` (origin.git, a, b); false when a sync of
// its making failed.
inline bool make_conflict_world(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  if (!make_world_machines(root)) return false;
  const fs::path a = root / "a", b = root / "b";
  auto append = [](const fs::path& file, const std::string& line) {
    write_file(file, read_file(file) + line + "\n");
  };
  auto synced = [](const fs::path& clone, const std::string& message) {
    auto outcome = commit_and_sync(clone, message);
    return outcome.ok() && outcome->pushed;
  };
  const fs::path notes = "notes/manual";
  write_file(a / notes / "same.md", "# Same\n\nshared line\n");
  write_file(a / notes / "rename.md", "# Rename\n\nbody\n");
  write_file(a / notes / "alpha.md", "# Alpha\n\nalpha body\n");
  write_file(a / notes / "beta.md", "# Beta\n\nbeta body\n");
  write_file(a / notes / "gone.md", "# Gone\n\ngone body\n");
  write_file(a / notes / "lines.md", "top\nmiddle\nbottom\n");
  if (!synced(a, "base") || !synced(b, "init: penlore")) return false;

  // A: an edit of one line, a rename with an edit, two notes into one name
  // (with B), a deletion, a new note, an edit at the top.
  write_file(a / notes / "same.md", "# Same\n\nshared line A-same-line\n");
  append(a / notes / "rename.md", "A-in-renamed");
  fs::rename(a / notes / "rename.md", a / notes / "renamed.md");
  append(a / notes / "beta.md", "A-in-beta");
  fs::rename(a / notes / "alpha.md", a / notes / "one.md");
  fs::remove(a / notes / "gone.md");
  write_file(a / notes / "a-new.md", "# A new\n\nA-new-note\n");
  write_file(a / notes / "lines.md", "top A-lines-top\nmiddle\nbottom\n");
  if (!synced(a, "a-side")) return false;

  // B, offline meanwhile.
  write_file(b / notes / "same.md", "# Same\n\nshared line B-same-line\n");
  append(b / notes / "rename.md", "B-in-old-name");
  append(b / notes / "alpha.md", "B-in-alpha");
  fs::rename(b / notes / "beta.md", b / notes / "one.md");
  append(b / notes / "gone.md", "B-edit-of-deleted");
  write_file(b / notes / "b-new.md", "# B new\n\nB-new-note\n");
  write_file(b / notes / "lines.md", "top\nmiddle\nbottom B-lines-bottom\n");
  return true;
}

// The copies a sync's answer named, one path a line.
inline std::string named_copies(const Result<SyncOutcome>& outcome) {
  std::string text;
  if (!outcome.ok()) return text;
  for (KeptKind kind : {KeptKind::local_copy, KeptKind::other_copy}) {
    for (const std::string& path : outcome->kept.paths(kind)) text += path + "\n";
  }
  return text;
}

// Where the sync that was cut off leaves the copies its own answer named,
// when its process lived to answer (only its git child was killed, or the
// kill came after the end).
inline std::filesystem::path cut_sync_answer_file(const std::filesystem::path& root) {
  return root / "cut-sync-named";
}

// Syncs B, then A, and tells every way in which the world lost something:
// a typed line (`typed`) in no file of a machine or of the remote's tip, an empty
// note (no one typed one), a conflict marker in the tip or in a working
// tree, a conflict copy in the tip that no sync named, a move left
// half-done, machines apart. Empty when nothing was lost.
inline std::vector<std::string> world_losses(
    const std::filesystem::path& root, const std::vector<std::string>& typed = kWorldTypedLines) {
  namespace fs = std::filesystem;
  std::vector<std::string> losses;
  const fs::path a = root / "a", b = root / "b", origin = root / "origin.git";
  std::set<std::string> named;
  if (fs::exists(cut_sync_answer_file(root))) {
    for (const std::string& path : world_lines(read_file(cut_sync_answer_file(root)))) named.insert(path);
  }
  for (const fs::path& clone : {b, a}) {
    auto outcome = commit_and_sync(clone, "again");
    if (!outcome.ok()) {
      losses.push_back("sync of " + clone.string() + " failed: " + outcome.error());
      return losses;
    }
    if (!outcome->pushed) losses.push_back("no push from " + clone.string());
    for (const std::string& path : world_lines(named_copies(outcome))) named.insert(path);
  }
  const std::string tip = world_git("rev-parse main", origin);
  for (const fs::path& clone : {a, b}) {
    if (world_git("rev-parse HEAD", clone) != tip) losses.push_back(clone.string() + " is not at the tip");
    if (world_git("status --porcelain", clone) != "") losses.push_back(clone.string() + " has changes");
    for (const char* state : {".git/MERGE_HEAD", ".git/rebase-merge", ".git/rebase-apply"}) {
      if (fs::exists(clone / state)) losses.push_back(clone.string() + " keeps " + state);
    }
    const fs::path record = clone / ".git" / kMoveRecordFile;
    if (fs::exists(record) && read_file(record).find("\"moved\":true") == std::string::npos) {
      losses.push_back(clone.string() + " keeps a half-done move");
    }
  }
  // Each typed line is in some file of the remote's tip (what `git grep -l`
  // searches there) and in some regular file below each machine's notes/
  // (what `grep -r -l` reads there), read here rather than by a grep per
  // line and place. Every note of the world holds text: an empty one is a
  // write cut short.
  std::vector<std::pair<std::string, std::vector<std::string>>> places;  // who, the texts
  if (auto tip_files = tree_file_texts(origin, "main")) {
    std::vector<std::string> texts;
    for (auto& [path, text] : *tip_files) texts.push_back(std::move(text));
    places.emplace_back("the remote", std::move(texts));
  } else {
    losses.push_back(tip_files.error());
  }
  for (const fs::path& clone : {a, b}) {
    std::vector<std::string> texts;
    std::string empty;
    for (const std::string& path : files_below(clone / "notes")) {
      texts.push_back(read_file(clone / "notes" / path));
      if (texts.back().empty()) empty += (empty.empty() ? "" : "\n") + (clone / "notes" / path).string();
    }
    if (!empty.empty()) losses.push_back("an empty note on " + clone.string() + ": " + empty);
    places.emplace_back(clone.string(), std::move(texts));
  }
  for (const std::string& line : typed) {
    for (const auto& [place, texts] : places) {
      const bool held = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(line) != std::string::npos;
      });
      if (!held) losses.push_back(place + " lost " + line);
    }
  }
  for (const std::string& line : world_lines(world_git("ls-tree -r -l main notes", origin))) {
    // "<mode> blob <id> <size>\t<path>"
    const size_t tab = line.find('\t');
    if (tab != std::string::npos && tab >= 2 && line.compare(tab - 2, 2, " 0") == 0) {
      losses.push_back("an empty note in the remote's tip: " + line.substr(tab + 1));
    }
  }
  for (const std::string& marked : marker_lines_in_tree(origin, "main")) {
    losses.push_back("a conflict marker committed in " + marked);
  }
  for (const fs::path& clone : {a, b}) {
    for (const std::string& marked : marker_lines_in_files(clone)) {
      losses.push_back("a conflict marker in " + clone.string() + "/" + marked);
    }
  }
  for (const std::string& path : world_lines(world_git("ls-tree -r --name-only main", origin))) {
    if (path.find(".conflict-") != std::string::npos && !named.contains(path)) {
      losses.push_back("no sync named " + path);
    }
  }
  return losses;
}

}  // namespace penlore::testing
