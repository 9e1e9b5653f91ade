/*
 * Generates the to_json functions declared in the header from listed field names.
 */
#include "commands/pending_records.h"

#include "lib/json.h"

namespace penlore {

PENLORE_JSON_RECORD(ClipSaveResult, saved, path, preview, timestamp)
PENLORE_JSON_RECORD(ClipboardWatchStatus, watching, clips_count, clips_dir)

}  // namespace penlore
