#include "commands/notes/note_changes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "commands/favorites/favorite_store.h"
#include "commands/files/markdown.h"
#include "commands/plans/deleted_plans.h"
#include "commands/plans/plan_sources.h"
#include "lib/json.h"
#include "storage/files/contained_path.h"
#include "storage/files/data_file_read.h"
#include "storage/files/front_matter.h"
#include "storage/files/new_file.h"
#include "storage/files/notes.h"
#include "storage/index/document_fields.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace penlore {

namespace fs = std::filesystem;

PENLORE_JSON_RECORD(NoteResult, success, path, message)

namespace {

constexpr size_t kCommitExcerptChars = 50;
// Where a new note goes that cannot go beside its file, and its name when
// the file's path has none.
constexpr std::string_view kManualNotesFolder = "notes/manual";
constexpr const char* kNewNoteName = "Kept edit.md";

bool is_file_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Removes one file (never a folder); the OS error text on failure.
Status remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return make_error(os_error_text(errno));
  return ok_status();
}

Error file_not_found(std::string_view file_path) {
  return make_error(fmt::format(window_text("File not found: {}"), file_path));
}

// A clip or plan path from the page: normalised, under `folder`, without
// "..", a Markdown file, and inside the data directory.
struct CheckedPath {
  std::string rel;
  fs::path full;
};

Result<CheckedPath> check_typed_path(const fs::path& root, std::string_view file_path,
                                     std::string_view folder, const char* invalid_text) {
  std::string rel = normalize_repo_path(file_path);
  if (!rel.starts_with(folder) || rel.find("..") != std::string::npos || !is_markdown_name(rel)) {
    return make_error(invalid_text);
  }
  auto full = resolve_contained_path(root, rel);
  if (!full) return full.err();
  return CheckedPath{std::move(rel), std::move(*full)};
}

Result<CheckedPath> check_clip_path(const fs::path& root, std::string_view file_path) {
  return check_typed_path(root, file_path, "clips/", "Invalid clip path");
}

// The screenshot a clip of source "clipboard-image" links by a bare file name
// in its own folder. Failures leave the image where it is.
void remove_clip_image(const fs::path& clip) {
  // Only a clip of its own folder tells which picture beside it goes.
  auto text = DataFileReader(clip.parent_path()).read_text(clip);
  if (!text) return;
  if (front_matter_value(*text, "source") != "clipboard-image") return;
  auto target = markdown_image_target(strip_front_matter(*text));
  if (!target || target->find("..") != std::string::npos || target->find('/') != std::string::npos) {
    return;
  }
  fs::path image = clip.parent_path() / *target;
  if (is_file_at(image)) (void)remove_file(image);
}

// The favorites of a file about to be deleted: by its repository path, and
// by its absolute path (taken while the file is there to resolve it).
std::vector<std::string> favorite_ids_of(std::string_view rel, const fs::path& full) {
  std::vector<std::string> ids;
  if (auto id = favorite_target_id(std::string(rel), std::nullopt)) ids.push_back(std::move(*id));
  if (auto id = favorite_target_id(std::nullopt, full.string())) ids.push_back(std::move(*id));
  return ids;
}

// Removes the favorites of deleted files, so that their stars go in the same
// commit and a later file at the same path (the day's next scratch note
// takes the number a deleted one had) does not inherit one. True when one
// was removed; a failure is logged and the deletion stands.
bool forget_favorites(const fs::path& root, const std::vector<std::string>& ids) {
  auto favorites = load_favorites(root);
  if (!favorites) {
    spdlog::warn("favorites of a deleted file kept: {}", favorites.error());
    return false;
  }
  bool removed = false;
  for (const FavoriteRecord& record : *favorites) {
    if (std::find(ids.begin(), ids.end(), record.target_id) == ids.end()) continue;
    if (auto s = remove_favorite_record(root, record.target_id); !s) {
      spdlog::warn("favorite {} of a deleted file kept: {}", record.target_id, s.error());
      continue;
    }
    removed = true;
  }
  return removed;
}

// Deletes a clip whose path passed `check_clip_path`, noting its favorites.
Result<std::string> remove_checked_clip(const CheckedPath& clip, std::string_view file_path,
                                        std::vector<std::string>& favorite_ids) {
  if (!is_file_at(clip.full)) return file_not_found(file_path);
  remove_clip_image(clip.full);
  auto ids = favorite_ids_of(clip.rel, clip.full);
  if (auto removed = remove_file(clip.full); !removed) return removed.err();
  favorite_ids.insert(favorite_ids.end(), ids.begin(), ids.end());
  return clip.rel;
}

// An imported file's companion note is "<file>.md" beside it: deleting the
// note deletes the file too, and its favorites. Failures are ignored.
void remove_import_companion(const fs::path& root, std::string_view file_path,
                             std::vector<std::string>& favorite_ids) {
  if (!file_path.starts_with("imports/") || !is_markdown_name(file_path)) return;
  std::string_view stripped = file_path;
  while (stripped.ends_with(".md")) stripped.remove_suffix(3);
  const size_t slash = stripped.rfind('/');
  std::string_view last = slash == std::string_view::npos ? stripped : stripped.substr(slash + 1);
  if (last.find('.') == std::string_view::npos) return;
  auto companion = resolve_contained_path(root, stripped);
  if (!companion || !is_file_at(*companion)) return;
  auto ids = favorite_ids_of(stripped, *companion);
  if (remove_file(*companion)) favorite_ids.insert(favorite_ids.end(), ids.begin(), ids.end());
}

// Removes `rel` inside `folder` when it is a regular file that resolves
// inside that folder. Failures are ignored.
void remove_source_copy(const fs::path& folder, std::string_view rel) {
  auto path = resolve_contained_path(folder, rel);
  if (path && is_file_at(*path)) (void)remove_file(*path);
}

// The assistant's own copy of a deleted plan: plans/claude/x.md stands for
// x.md in Claude's plan folder; a plan of no known source may stand for a
// file of its name in either folder.
void remove_plan_source(const fs::path& home, std::string_view plan_path) {
  std::string_view below = plan_path.substr(std::string_view("plans/").size());
  const size_t slash = below.find('/');
  std::string_view source = slash == std::string_view::npos ? below : below.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
  if (auto folder = plan_source_dir(home, source)) {
    if (!rest.empty()) remove_source_copy(*folder, rest);
    return;
  }
  std::string_view name = plan_path.substr(plan_path.rfind('/') + 1);
  for (const fs::path& folder : plan_source_dirs(home)) remove_source_copy(folder, name);
}

enum class Paths { written, removed, removed_now };

NoteChange change(std::string path, std::string message, std::string commit_message, Paths kind,
                  std::vector<std::string> paths) {
  NoteChange c;
  c.result = NoteResult{true, std::move(path), std::move(message)};
  c.follow_up.commit_message = std::move(commit_message);
  (kind == Paths::written ? c.follow_up.written : c.follow_up.removed) = std::move(paths);
  c.follow_up.index_now = kind == Paths::removed_now;
  return c;
}

}  // namespace

std::string note_commit_message(std::string_view content) {
  size_t pos = 0;
  for (size_t count = 0; count < kCommitExcerptChars && pos < content.size(); ++count) {
    next_char(content, pos);
  }
  return fmt::format("note: {}", content.substr(0, pos));
}

std::string normalize_repo_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  const size_t start = out.find_first_not_of('/');
  return start == std::string::npos ? std::string() : out.substr(start);
}

Result<NoteChange> apply_create_note(const fs::path& root, std::string_view content) {
  // A favorite keeps its name after its file was deleted outside the
  // application (it shows as missing): a new note taking that name would
  // open already starred, as if it were the note the user starred.
  FavoriteLookup favorites(root);
  auto path = create_scratch_note(root, content, [&](std::string_view rel) {
    auto id = favorite_target_id(std::string(rel), std::nullopt);
    if (!id) return false;
    auto starred = favorites.contains(*id);
    if (!starred) {
      spdlog::warn("favorites not read for a new note's name: {}", starred.error());
      return false;
    }
    return *starred;
  });
  if (!path) return path.err();
  std::string rel = std::move(*path);
  return change(rel, fmt::format(window_text("Note created: {}"), rel),
                note_commit_message(content), Paths::written, {rel});
}

Result<NoteChange> apply_create_manual(const fs::path& root, std::string_view title,
                                       std::string_view content, bool append) {
  auto path = save_manual_note(root, title, content, append);
  if (!path) return path.err();
  std::string rel = std::move(*path);
  return change(rel, fmt::format(window_text("Manual saved: {}"), rel),
                fmt::format("manual: {} {}", append ? "update" : "create", title), Paths::written,
                {rel});
}

Result<NoteChange> apply_update_note(const fs::path& root, std::string_view file_path,
                                     std::string_view content, TimePoint now) {
  auto full = contained_write_path(root, file_path, CreateFolders::none);
  if (!full) return full.err();
  if (!exists_at(*full)) return file_not_found(file_path);
  // Only a regular file is replaced (a FIFO or device is neither opened
  // nor turned into a file).
  if (!is_file_at(*full)) return make_error(kNotAFileMessage);
  if (auto written = write_file_atomically(*full, touch_updated(content, now)); !written) {
    return written.err();
  }
  std::string rel(file_path);
  return change(rel, window_text("Note saved"), fmt::format("edit: {}", rel), Paths::written,
                {rel});
}

NewNotePlace new_note_place(const fs::path& root, std::string_view file_path) {
  const fs::path path{std::string(file_path)};
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") name = kNewNoteName;
  if (!path.is_absolute()) {
    const std::string rel = normalize_repo_path(file_path);
    const size_t slash = rel.rfind('/');
    if (slash != std::string::npos) {
      std::string folder = rel.substr(0, slash);
      if (resolve_contained_path(root, folder)) return {std::move(folder), std::move(name), true};
    }
  }
  return {std::string(kManualNotesFolder), std::move(name), false};
}

Result<NoteChange> apply_restore_note(const fs::path& root, std::string_view file_path,
                                      std::string_view content, bool as_new, TimePoint now) {
  const std::string text = touch_updated(content, now);
  std::string rel;
  if (as_new) {
    NewNotePlace place = new_note_place(root, file_path);
    auto folder = contained_write_path(root, place.folder, CreateFolders::path);
    if (!folder) return folder.err();
    auto name = write_new_file(*folder, place.name, text, NameChoice::numbered_only);
    if (!name) return name.err();
    rel = place.folder + "/" + *name;
  } else {
    auto full = contained_write_path(root, file_path, CreateFolders::parents);
    if (!full) return full.err();
    rel = normalize_repo_path(file_path);
    auto created = create_new_file(*full, text);
    if (!created) return created.err();
    if (!*created) return make_error(fmt::format(window_text("File already exists: {}"), rel));
  }
  return change(rel, window_text("Note restored"), fmt::format("restore: {}", rel), Paths::written,
                {rel});
}

Result<NoteChange> apply_delete_note(const fs::path& root, std::string_view file_path) {
  auto full = resolve_contained_path(root, file_path);
  if (!full) return full.err();
  if (!exists_at(*full)) return file_not_found(file_path);
  std::vector<std::string> favorite_ids;
  remove_import_companion(root, file_path, favorite_ids);
  auto ids = favorite_ids_of(file_path, *full);
  if (auto removed = remove_file(*full); !removed) return removed.err();
  favorite_ids.insert(favorite_ids.end(), ids.begin(), ids.end());
  std::string rel(file_path);
  NoteChange c = change(rel, window_text("Note deleted"), fmt::format("delete: {}", rel),
                        Paths::removed, {rel});
  c.follow_up.favorites_changed = forget_favorites(root, favorite_ids);
  return c;
}

Result<NoteChange> apply_delete_clip(const fs::path& root, std::string_view file_path) {
  auto checked = check_clip_path(root, file_path);
  if (!checked) return checked.err();
  std::vector<std::string> favorite_ids;
  auto rel = remove_checked_clip(*checked, file_path, favorite_ids);
  if (!rel) return rel.err();
  std::string clip = std::move(*rel);
  NoteChange c = change(clip, window_text("Clip deleted"), fmt::format("delete clip: {}", clip),
                        Paths::removed_now, {clip});
  c.follow_up.favorites_changed = forget_favorites(root, favorite_ids);
  return c;
}

Result<NoteChange> apply_delete_clips(const fs::path& root,
                                      const std::vector<std::string>& file_paths) {
  if (file_paths.empty()) return make_error(window_text("No clips selected"));
  // Every path is checked before the first file goes, so that one bad entry
  // deletes nothing.
  std::vector<CheckedPath> clips;
  clips.reserve(file_paths.size());
  for (const std::string& file_path : file_paths) {
    auto clip = check_clip_path(root, file_path);
    if (!clip) return clip.err();
    clips.push_back(std::move(*clip));
  }
  std::vector<std::string> deleted;
  std::vector<std::string> favorite_ids;
  std::optional<std::string> failure;
  for (size_t i = 0; i < clips.size(); ++i) {
    auto rel = remove_checked_clip(clips[i], file_paths[i], favorite_ids);
    if (!rel) {
      failure = rel.error();
      break;
    }
    deleted.push_back(std::move(*rel));
  }
  if (deleted.empty()) return make_error(*failure);
  const size_t count = deleted.size();
  std::string joined = fmt::format("{}", fmt::join(deleted, ","));
  NoteChange c =
      change(std::move(joined), fmt::format(window_text("Deleted {} clips"), count),
             fmt::format("delete clips: {}", count), Paths::removed_now, std::move(deleted));
  c.failure = std::move(failure);
  c.follow_up.favorites_changed = forget_favorites(root, favorite_ids);
  return c;
}

Result<NoteChange> apply_delete_plan(const fs::path& root, std::string_view file_path,
                                     bool delete_source, const std::optional<fs::path>& home) {
  auto plan = check_typed_path(root, file_path, "plans/", "Invalid plan path");
  if (!plan) return plan.err();
  if (!is_file_at(plan->full)) return file_not_found(file_path);
  // Recorded first, so that the import never brings back a plan whose file is gone.
  if (auto recorded = record_deleted_plan(root, plan->full); !recorded) return recorded.err();
  const auto favorite_ids = favorite_ids_of(plan->rel, plan->full);
  if (auto removed = remove_file(plan->full); !removed) return removed.err();
  if (delete_source && home) remove_plan_source(*home, plan->rel);
  NoteChange c = change(plan->rel, window_text("Plan deleted"),
                        fmt::format("delete plan: {}", plan->rel), Paths::removed, {plan->rel});
  c.follow_up.favorites_changed = forget_favorites(root, favorite_ids);
  return c;
}

}  // namespace penlore
