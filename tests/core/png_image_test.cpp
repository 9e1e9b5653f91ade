/*
 * Round-trips generated RGBA pixels through the PNG encoder and decoder, then checks the pixel
 * limit and the rejection of malformed input.
 */
#include "utils/png_image.h"

#include <gtest/gtest.h>

#include <string>

namespace penlore {
namespace {

std::string pixels_of(std::uint32_t width, std::uint32_t height) {
  std::string rgba(size_t(width) * height * 4, '\0');
  // Values run from 0 to 250 and repeat every 251 bytes, which is no multiple of four, so shifted
  // or swapped channels would show.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<char>(i * 7 % 251);
  return rgba;
}

TEST(PngImageTest, EncodedPixelsDecodeUnchanged) {
  const std::string rgba = pixels_of(37, 11);
  auto png = encode_png_rgba(37, 11, rgba);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->substr(1, 3), "PNG");
  auto size = read_png_size(*png);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 37u);
  EXPECT_EQ(size->height, 11u);
  PngSize decoded_size;
  auto decoded = decode_png_rgba(*png, 1000, decoded_size);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), rgba);
}

TEST(PngImageTest, TooManyPixelsAreRefusedWithTheirSizeKnown) {
  auto png = encode_png_rgba(40, 30, pixels_of(40, 30));
  ASSERT_TRUE(png);
  PngSize size;
  // The limit is 1199 for an image of 1200 pixels; the size must be filled in even though decoding
  // fails.
  EXPECT_FALSE(decode_png_rgba(*png, 40 * 30 - 1, size));
  EXPECT_EQ(size.width, 40u);
  EXPECT_EQ(size.height, 30u);
}

TEST(PngImageTest, BrokenDataFailsWithoutCrashing) {
  auto png = encode_png_rgba(8, 8, pixels_of(8, 8));
  ASSERT_TRUE(png);
  PngSize size;
  // The 40-byte cut keeps the signature and the whole header chunk (33 bytes), so failure must
  // come from later data.
  for (const std::string& bad :
       {std::string("not a png"), png->substr(0, 40), png->substr(0, png->size() - 30)}) {
    EXPECT_FALSE(decode_png_rgba(bad, 1000, size));
  }
  EXPECT_FALSE(read_png_size("GIF89a"));
  // Five bytes are given where 2 x 2 pixels need 16.
  EXPECT_FALSE(encode_png_rgba(2, 2, "short"));
}

}  // namespace
}  // namespace penlore
