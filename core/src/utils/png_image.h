// PNG images of 8-bit RGBA pixels: encoding a screenshot for its file, and
// reading one that the clipboard offers as "image/png".
//
// The size is read from the header before anything is decoded, so that an
// image too large to keep is refused without allocating its pixels. Pure
// functions over memory (libpng); safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// `rgba` holds width × height × 4 bytes, row by row. Fails with libpng's text.
Result<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                    std::string_view rgba);

// The width and height of the header; fails when the bytes are not a PNG.
Result<PngSize> read_png_size(std::string_view png);

// Decodes any PNG (palette, grey, 16-bit, interlaced) to 8-bit RGBA rows.
// Refuses, before decoding, an image of more than `max_pixels` pixels.
Result<std::vector<std::uint8_t>> decode_png_rgba(std::string_view png, std::uint64_t max_pixels,
                                                  PngSize& size);

}  // namespace penlore
