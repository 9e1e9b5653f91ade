/*
 * Stores a move's state as JSON in the git folder and reads it back for a later process. Each key
 * written by write_move_record is looked up by name in read_move_record, so the two must change
 * together. Reading gives nothing, a filled record or an empty one, and the caller has to tell
 * these apart.
 */
#include "sync/working_tree/move_record.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "storage/files/git_folder.h"
#include "sync/progress.h"
#include "utils/json_fwd.h"
#include "utils/path_text.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {

fs::path move_record_path(const fs::path& repo) { return git_dir_of(repo) / kMoveRecordFile; }

Status write_move_record(const fs::path& repo, const MoveRecord& record) {
  Json json = {{"pid", record.writer.pid},
               {"start", record.writer.start},
               {"branch", path_json(record.branch)},
               {"from", record.from},
               {"to", record.to},
               {"kept", kept_json(record.kept)},
               {"waiting", waiting_json(record.waiting)},
               {"moved", record.moved}};
  auto text = record_json_text(json);
  if (!text) return text.err();
  return write_file_atomically(move_record_path(repo), *text);
}

std::optional<MoveRecord> read_move_record(const fs::path& repo) {
  struct stat info;
  // No record is the ordinary case and returns without a message.
  if (::lstat(move_record_path(repo).c_str(), &info) != 0) return std::nullopt;
  auto text = read_file_bytes(move_record_path(repo));
  if (!text) return std::nullopt;
  MoveRecord record;
  try {
    const Json json = Json::parse(*text);
    // at() throws on a missing key and get on a wrong type, so incomplete JSON ends in the handler
    // below just as unparsable text does.
    record.writer = {json.at("pid").get<long>(), json.at("start").get<uint64_t>()};
    record.moved = json.at("moved").get<bool>();
    record.branch = path_in_record(json.at("branch"));
    record.from = json.at("from").get<std::string>();
    record.to = json.at("to").get<std::string>();
    // The one optional key: without it the list stays empty and the record still counts as
    // readable.
    if (json.contains("waiting")) record.waiting = waiting_of_json(json.at("waiting"));
    record.kept = kept_of_json(json.at("kept"));
  } catch (const std::exception& e) {
    // A record cut short can only be one whose move never began: it is
    // written whole before git runs.
    print_sync_line(fmt::format("The record of a sync's move ({}) could not be read: {}",
                                move_record_path(repo).string(), e.what()));
    // A fresh record, not the local one, which may be half filled: if "to" were missing, it would
    // already hold the branch and "from".
    return MoveRecord{};
  }
  return record;
}

void remove_move_record(const fs::path& repo) {
  // With the error code, a record that is already gone or cannot be removed raises no exception.
  std::error_code ec;
  fs::remove(move_record_path(repo), ec);
}

}  // namespace penlore
