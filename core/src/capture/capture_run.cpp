#include "capture/capture_run.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "capture/conversation_file.h"
#include "capture/transcript.h"
#include "storage/files/data_file_read.h"
#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "storage/index/document_fields.h"
#include "sync/git/network_lock.h"
#include "sync/progress.h"
#include "utils/ordered_parallel.h"
#include "utils/text_file.h"
#include "utils/text_split.h"

namespace penlore {
namespace {

constexpr std::string_view kSessionIdKey = "session_id: ";

// The "session_id: " value of a conversation file's front matter. Only the
// front matter counts: a conversation may quote another one in its body.
std::optional<std::string_view> front_matter_session_id(std::string_view text) {
  auto front = parse_strict_front_matter(text);
  if (!front) return std::nullopt;
  for (std::string_view line : split_lines(front->block)) {
    if (line.starts_with(kSessionIdKey)) return line.substr(kSessionIdKey.size());
  }
  return std::nullopt;
}

// Calls `fn(relative path, session id)` for each conversation file under
// `data_dir`, in the file system's order, until it returns true.
template <typename Fn>
void for_each_conversation_file(const std::filesystem::path& data_dir, Fn&& fn) {
  std::filesystem::path folder = data_dir / "conversations";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return;
  const DataFileReader reader(data_dir);
  // walk_files stops at the first error: that is how `fn` ends the walk.
  (void)walk_files(folder, [&](const std::filesystem::path& file) -> Status {
    if (!is_markdown_name(file.native())) return ok_status();
    auto text = reader.read_text(file);
    if (!text) return ok_status();
    auto id = front_matter_session_id(*text);
    if (!id) return ok_status();
    if (fn(file.lexically_relative(data_dir).generic_string(), *id)) return make_error("found");
    return ok_status();
  });
}

// Per-run lookups that would otherwise walk the conversations folder once
// per session: the files by session id, and the paths already in use.
class RunContext {
 public:
  RunContext(const std::filesystem::path& data_dir, CaptureState& state)
      : data_dir_(data_dir), state_(state) {}

  std::optional<std::string> find_file(const std::string& session_id) {
    if (!files_by_id_) {
      files_by_id_.emplace();
      for_each_conversation_file(data_dir_, [&](std::string path, std::string_view id) {
        files_by_id_->try_emplace(std::string(id), std::move(path));
        return false;
      });
    }
    auto it = files_by_id_->find(session_id);
    if (it == files_by_id_->end()) return std::nullopt;
    return it->second;
  }

  // `base`, or when another session's file has it, `base` with a suffix made
  // of the session id (and a number, should that be taken too).
  std::string claim_path(const std::string& base, const std::string& session_id) {
    if (!taken_) {
      taken_.emplace();
      for (const auto& [id, session] : state_.captured_sessions)
        taken_->insert(session.output_path);
    }
    std::string path = base;
    std::string stem = base.substr(0, base.size() - 3);  // without ".md"
    for (int n = 1; is_taken(path); ++n) {
      path = n == 1 ? fmt::format("{}-{}.md", stem, slugify(session_id))
                    : fmt::format("{}-{}-{}.md", stem, slugify(session_id), n);
    }
    taken_->insert(path);
    return path;
  }

 private:
  bool is_taken(const std::string& path) const {
    if (taken_->count(path)) return true;
    struct stat info {};
    return ::lstat((data_dir_ / path).c_str(), &info) == 0;
  }

  const std::filesystem::path& data_dir_;
  CaptureState& state_;
  std::optional<std::unordered_map<std::string, std::string>> files_by_id_;
  std::optional<std::unordered_set<std::string>> taken_;
};

// How many of `messages`, from the first, the file's blocks already end
// with: a run that died after its append but before saving its progress
// left them there, and they are not added twice.
size_t already_appended(std::string_view blocks, const std::vector<CapturedMessage>& messages) {
  std::vector<std::string> rendered;
  rendered.reserve(messages.size());
  for (const CapturedMessage& message : messages)
    rendered.push_back(render_message_blocks({message}));
  for (size_t count = messages.size(); count > 0; --count) {
    size_t length = 0;
    for (size_t i = 0; i < count; ++i) length += rendered[i].size();
    if (length > blocks.size()) continue;
    std::string_view tail = blocks.substr(blocks.size() - length);
    bool matches = true;
    for (size_t i = 0; i < count && matches; ++i) {
      matches = tail.starts_with(rendered[i]);
      tail.remove_prefix(rendered[i].size());
    }
    if (matches) return count;
  }
  return 0;
}

// The text of a conversation that already has a file: the new messages are
// added after those in the file and the front matter describes the whole
// conversation. When the file is gone or no longer has the layout written
// here, the whole transcript is converted again and the file rewritten;
// `converted` then becomes that whole conversion.
Result<std::string> updated_conversation(const std::filesystem::path& data_dir,
                                         const std::string& output_path,
                                         const SessionAggregate& session,
                                         ConvertedSession& converted) {
  static const std::unordered_map<std::string, SessionState> kNoEntries;
  std::optional<ConversationHead> existing;
  if (auto path = join_data_path(data_dir, output_path)) {
    if (auto existing_text = DataFileReader(data_dir).read_text(*path))
      existing = parse_conversation_head(*existing_text);
  }
  if (!existing) {
    auto whole = convert_session(session, kNoEntries);
    if (!whole) return whole.err();
    converted = std::move(*whole);
    return render_conversation(converted);
  }
  std::string title;
  if (converted.custom_title && !converted.custom_title->empty()) {
    title = session_title(converted.custom_title, {});
  } else if (converted.custom_title) {
    // The custom title was withdrawn: the title comes from the first user
    // message of the whole conversation again.
    auto whole = convert_session(session, kNoEntries);
    if (!whole) return whole.err();
    title = whole->title;
  } else if (existing->user_messages == 0 && existing->title == "Untitled session") {
    title = converted.title;
  } else {
    title = existing->title;
  }
  const std::vector<CapturedMessage> added(
      converted.messages.begin() +
          static_cast<std::ptrdiff_t>(already_appended(existing->blocks, converted.messages)),
      converted.messages.end());
  return render_conversation_head(title, existing->date, converted.session_id,
                                  existing->project.value_or(converted.project), converted.is_codex,
                                  existing->user_messages + count_user_messages(added)) +
         existing->blocks + render_message_blocks(added);
}

}  // namespace

std::vector<SessionAggregate> filter_changed_sessions(SessionMap&& sessions,
                                                      const CaptureState& state) {
  std::vector<SessionAggregate> changed;
  for (auto& [id, session] : sessions) {
    auto entry = state.captured_sessions.find(id);
    if (entry == state.captured_sessions.end() || entry->second.last_capture_ts < session.last_ts) {
      changed.push_back(std::move(session));
    }
  }
  sessions.clear();
  return changed;
}

std::optional<std::string> find_session_file(const std::filesystem::path& data_dir,
                                             std::string_view session_id) {
  std::optional<std::string> found;
  for_each_conversation_file(data_dir, [&](std::string path, std::string_view id) {
    if (id != session_id) return false;
    found = std::move(path);
    return true;
  });
  return found;
}

Result<CaptureResult> run_capture(const std::filesystem::path& data_dir,
                                  const std::optional<std::string>& filter, bool dry_run) {
  // Runs over one data directory are serialised: a start-up cycle and a
  // capture command would otherwise read and write one state file at once.
  std::optional<MetadataLock> lock = acquire_metadata_lock(data_dir, MetadataFile::capture_lock);
  if (!lock) {
    print_sync_line("Warning: could not acquire .metadata/capture.lock; capture runs may overlap.");
  }
  const std::filesystem::path state_path = capture_state_path(data_dir);
  CaptureState state = load_capture_state(state_path);
  const uint64_t loaded_offsets[] = {state.history_byte_offset, state.codex_history_byte_offset};
  bool sessions_changed = false;

  auto claude = read_history_sessions(HistoryKind::kClaudeCode, state);
  if (!claude) return claude.err();
  std::vector<SessionAggregate> work = filter_changed_sessions(std::move(*claude), state);
  auto codex = read_history_sessions(HistoryKind::kCodex, state);
  if (!codex) return codex.err();
  for (auto& session : filter_changed_sessions(std::move(*codex), state)) {
    work.push_back(std::move(session));
  }

  CaptureResult result;
  RunContext context(data_dir, state);
  // The conversation files reach the disk together, before the state that
  // records them. A run that dies earlier leaves the state as it was loaded:
  // the next run converts the same lines again, and an append skips the
  // messages its file already ends with (already_appended), so none is
  // added twice.
  PendingFlush pending;
  auto& captured = state.captured_sessions;
  // Sessions are read, converted and rendered on several threads, a batch at
  // a time; their paths are claimed and their files written here, in order.
  // A conversion reads the state of its own session only, so a stretch of
  // sessions with distinct ids can be converted side by side once the state
  // of each holds what the run found on disk for it.
  struct Prepared {
    bool skipped = false;
    bool had_entry_before_run = false;
    Result<ConvertedSession> converted = make_error("not converted");
    std::optional<Result<std::string>> text;
  };
  std::vector<Prepared> prepared(work.size());
  for (size_t begin = 0; begin < work.size();) {
    std::unordered_set<std::string_view> ids;
    size_t end = begin;
    for (; end < work.size() && ids.insert(work[end].session_id).second; ++end) {
      const SessionAggregate& session = work[end];
      Prepared& item = prepared[end];
      item.skipped = filter && session.project.find(*filter) == std::string::npos;
      if (item.skipped) continue;
      item.had_entry_before_run = captured.count(session.session_id) > 0;
      if (!item.had_entry_before_run) {
        if (auto found = context.find_file(session.session_id)) {
          captured[session.session_id] = SessionState{0, std::move(*found), 0, 0};
          sessions_changed = true;
        }
      }
    }
    auto produce = [&](size_t i) {
      Prepared item = std::move(prepared[begin + i]);
      const SessionAggregate& session = work[begin + i];
      if (item.skipped) return item;
      item.converted = convert_session(session, captured);
      if (!item.converted || item.converted->messages.empty() || dry_run) return item;
      // A session captured by an earlier run gets its new messages added; a
      // new one, or one whose file was found again, is written whole.
      const bool adds_to_file = item.had_entry_before_run && (item.converted->start_line > 0 ||
                                                              !item.converted->from_transcript);
      item.text = adds_to_file ? updated_conversation(data_dir,
                                                      captured.at(session.session_id).output_path,
                                                      session, *item.converted)
                               : Result<std::string>(render_conversation(*item.converted));
      return item;
    };
    Status failed = ok_status();
    auto consume = [&](size_t i, Prepared item) {
      const SessionAggregate& session = work[begin + i];
      if (item.skipped) {
        ++result.skipped;
        return true;
      }
      if (!item.converted) {
        failed = item.converted.err();
        return false;
      }
      ConvertedSession& converted = *item.converted;
      if (converted.messages.empty()) {
        ++result.skipped;
        return true;
      }
      auto entry = captured.find(session.session_id);
      const bool has_entry = entry != captured.end();
      std::string output_path =
          has_entry ? entry->second.output_path
                    : context.claim_path(conversation_path(converted.date, converted.title),
                                         session.session_id);
      if (dry_run) {
        std::fputs(fmt::format("  [dry-run] {} \u2192 {} ({} messages)\n", session.session_id,
                               output_path, converted.messages.size())
                       .c_str(),
                   stdout);
        std::fflush(stdout);
      } else {
        if (!*item.text) {
          failed = item.text->err();
          return false;
        }
        if (auto written = write_data_file(data_dir, output_path, **item.text, &pending);
            !written) {
          failed = written.err();
          return false;
        }
      }
      captured[session.session_id] = SessionState{converted.line_count, std::move(output_path),
                                                  session.last_ts, converted.byte_offset};
      sessions_changed = true;
      ++(has_entry ? result.updated_sessions : result.new_sessions);
      return true;
    };
    const size_t threads = worker_threads();
    for_each_ordered(end - begin, threads, 2 * threads, produce, consume);
    if (!failed.ok()) return failed.err();
    begin = end;
  }

  if (dry_run) return result;
  if (auto flushed = pending.flush(); !flushed) return flushed.err();
  // A run that found nothing new leaves the file as it is.
  const bool unchanged = !sessions_changed && state.history_byte_offset == loaded_offsets[0] &&
                         state.codex_history_byte_offset == loaded_offsets[1];
  struct stat info {};
  if (unchanged && ::stat(state_path.c_str(), &info) == 0) return result;
  if (auto saved = save_capture_state(state, state_path); !saved) return saved.err();
  return result;
}

}  // namespace penlore
