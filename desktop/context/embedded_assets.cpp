/*
 * Finds a file by binary search over the path-sorted table and decompresses it into a fresh
 * string; an unknown path and a failed decompression both give nothing.
 */
#include "embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace penlore {

std::optional<std::string> EmbeddedAssetTable::lookup(std::string_view path) const {
  auto found = std::lower_bound(files.begin(), files.end(), path,
                                [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (found == files.end() || found->path != path) return std::nullopt;
  std::string out(found->size, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written, compared below with the
  // table's size.
  std::size_t out_size = out.size();
  auto result = BrotliDecoderDecompress(found->compressed_size, found->compressed, &out_size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  // The table is generated with these sizes; a mismatch is a build defect.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != found->size) return std::nullopt;
  return out;
}

}  // namespace penlore
