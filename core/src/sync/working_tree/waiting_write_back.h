// Writing back the changes that waited below linked folders
// (waiting_writes.h) once the folder is back: a file as it was when its
// change was due, or as any version the history holds, gets the change; one
// edited here meanwhile keeps its edit beside it as a conflict copy. What a
// write-back keeps is written down before its first file and stays so until
// its process has told it: a write-back cut off is finished by the next
// one, which names the copies already written and never makes one twice.
// Runs on the calling thread.
#pragma once

#include <filesystem>

#include "sync/merge/merge_conflicts.h"

namespace penlore {

// Writes the changes whose folder is back; what they kept, and what earlier
// write-backs of processes that are gone kept without telling it.
MergeResolution write_waiting_changes(const std::filesystem::path& repo);

// Drops what the write-backs of this process kept from the record once it
// has been told.
void forget_told_write_backs(const std::filesystem::path& repo);

}  // namespace penlore
