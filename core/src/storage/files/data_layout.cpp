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

bool is_markdown_name(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name.size() > 3 && name.ends_with(".md");
}

}  // namespace penlore
