#include "commands/pending_records.h"

#include "lib/json.h"

namespace penlore {

PENLORE_JSON_RECORD(ClipSaveResult, saved, path, preview, timestamp)
PENLORE_JSON_RECORD(ClipboardWatchStatus, watching, clips_count, clips_dir)

// The two favorites records leave an absent path out instead of writing null.

void to_json(Json& j, const FavoriteItem& r) {
  j = Json::object();
  j["target_id"] = r.target_id;
  put_if_present(j, "rel_path", r.rel_path);
  put_if_present(j, "absolute_path", r.absolute_path);
  j["title"] = r.title;
  j["source_type"] = r.source_type;
  j["favorited_at"] = r.favorited_at;
  j["modified"] = r.modified;
  j["preview"] = r.preview;
  j["exists"] = r.exists;
  j["is_external"] = r.is_external;
}

void to_json(Json& j, const FavoriteContent& r) {
  j = Json::object();
  j["target_id"] = r.target_id;
  j["title"] = r.title;
  j["content"] = r.content;
  put_if_present(j, "rel_path", r.rel_path);
  put_if_present(j, "absolute_path", r.absolute_path);
  j["source_type"] = r.source_type;
  j["exists"] = r.exists;
}

}  // namespace penlore
