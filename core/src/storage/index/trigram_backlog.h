// Trigram rows added after their documents: a first index writes its
// documents without trigram rows and leaves those to a later pass, in the
// background when there are many.
//
// The metadata key `trigrams_pending_after` holds a rowid of `search_index`
// while such a pass is due: the rows above it have no trigram rows, those at
// or below it have theirs. Every writer keeps that true (index_writes.cpp),
// the pass moves the mark up under the write lock, and removes the key once
// no row is above it. While the key is there the trigram table answers no
// query: substring searches read the stored texts instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// Makes the trigram table when it is missing or made otherwise (an index
// made before it, or before its space grams), with every row pending: the
// rows are added as a first index's are (complete_trigram_rows). The
// documents stay as they are.
Status ensure_trigram_table(SqliteDb& db);

// The mark: none when every row has its trigram rows.
Result<std::optional<int64_t>> trigrams_pending_after(SqliteDb& db);

// From now on, rows added get no trigram rows until the pass adds them.
// Inside the caller's write transaction; nothing changes when the key is
// already there.
Status defer_trigram_rows(SqliteDb& db);

// Adds the trigram rows of at most `max_rows` rows above the mark in one
// transaction; true when none is left.
Result<bool> add_pending_trigram_rows(SqliteDb& db, int64_t max_rows);

// Adds every pending trigram row, chunk by chunk.
Status add_all_pending_trigram_rows(SqliteDb& db);

// When rows are pending: adds them now when they are few, else starts a
// thread with a connection of its own that adds them chunk by chunk (one
// such thread per index file and process). Failures are left to the next
// call: the rows stay pending, and searches stay exact without them.
void complete_trigram_rows(SqliteDb& db, int busy_timeout_ms);

// Asks this process's background pass over the index file `db_file`, if
// one runs, to stop after its current transaction, and waits until its
// connection is closed. Before the file is deleted: SQLite shares the locks
// and the log index of a file among the connections of a process by inode,
// and a new file may get the inode of the deleted one.
void stop_trigram_pass(const std::filesystem::path& db_file);

// The trigram query of `body` (see trigram_match), when the table can answer
// it: none while rows are pending.
std::optional<std::string> usable_trigram_match(SqliteDb& db, std::string_view body);

// For tests: while held, complete_trigram_rows leaves the pending rows alone.
void hold_trigram_completion(bool hold);

}  // namespace penlore
