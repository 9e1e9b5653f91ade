/*
 * Answers questions about repository paths from the layout table alone, in row order, without
 * touching the file system.
 */
#include "storage/files/data_layout.h"

namespace penlore {

std::filesystem::path metadata_path(const std::filesystem::path& root, MetadataFile file) {
  return root / kMetadataFolder / metadata_name(file);
}

std::string_view quick_search_type_of(std::string_view rel_path) {
  for (const LayoutFolder& f : kDataLayout) {
    if (is_top_level(f) && rel_path.starts_with(f.folder)) return f.quick_search_type;
  }
  return "note";
}

bool walked_for_index(std::string_view rel) {
  for (const LayoutFolder& f : kDataLayout) {
    if (!f.indexed) continue;
    // Either side may be the prefix: "notes" leads to "notes/daily", "clips/a" lies below "clips".
    // The '/' required after the shorter one rules out "clipsX" and an empty `rel`.
    const std::string_view shorter = rel.size() < f.folder.size() ? rel : f.folder;
    const std::string_view longer = rel.size() < f.folder.size() ? f.folder : rel;
    if (longer.starts_with(shorter) &&
        (longer.size() == shorter.size() || longer[shorter.size()] == '/')) {
      return true;
    }
  }
  return false;
}

bool is_markdown_name(std::string_view path) {
  // Without a '/', `npos` + 1 wraps to 0 and the whole path is the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name.size() > 3 && name.ends_with(".md");
}

}  // namespace penlore
