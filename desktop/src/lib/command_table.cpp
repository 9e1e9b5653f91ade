/*
 * Holds the commands by name and supplies the helpers that prepare their arguments: finding a key
 * in the request, resolving the data folder and wording refusals. Rows are added first and then
 * looked up by name.
 */
#include "lib/command_table.h"

#include <stdexcept>

#include "lib/data_dir.h"
#include "storage/files/files.h"

namespace penlore {

void CommandTable::add(CommandRow row) {
  // Copied before the row is moved, because both the map key and the error text need it.
  std::string name = row.name;
  if (!rows_.emplace(name, std::move(row)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

void CommandTable::add(std::vector<CommandRow> rows) {
  // Rows ahead of a duplicate stay registered when it throws.
  for (auto& row : rows) add(std::move(row));
}

const CommandRow* CommandTable::find(std::string_view name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(rows_.size());
  for (const auto& [name, row] : rows_) out.push_back(name);
  return out;
}

namespace command_detail {

Error invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return make_error(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

// A missing gitUrl for scan_ssh_keys reads "invalid args `gitUrl` for command `scan_ssh_keys`:
// command scan_ssh_keys missing required key gitUrl".
Error missing_key(std::string_view key, std::string_view command) {
  return invalid_args(key, command, fmt::format("command {} missing required key {}", command, key));
}

Error bytes_payload(std::string_view key, std::string_view command) {
  return invalid_args(
      key, command,
      fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                  command, key));
}

// Resolved anew on each call; on an error root stays untouched.
Status resolve_at_call(const DataDirParam&, std::filesystem::path& root) {
  auto dir = initialized_data_dir();
  if (!dir) return dir.err();
  root = std::move(*dir);
  return ok_status();
}

Status resolve_at_call(const DataPathParam&, std::filesystem::path& root) {
  root = sync_dir();
  return ok_status();
}

// A key holding null gives a pointer to that null, distinct from the nullptr for an absent key.
// The pointer leads into the request and must not outlive it.
const Json* find_key(const CommandRequest& request, std::string_view key) {
  if (!request.args.is_object()) return nullptr;
  auto it = request.args.find(key);
  return it == request.args.end() ? nullptr : &*it;
}

}  // namespace command_detail
}  // namespace penlore
