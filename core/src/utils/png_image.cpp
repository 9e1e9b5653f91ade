#include "utils/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace penlore {
namespace {

constexpr size_t kSignatureBytes = 8;

// libpng reports an error through a callback that must not return: it keeps
// the text and jumps back to the setjmp of the running step. The frames it
// jumps over (libpng's and the I/O callbacks below) hold nothing that needs
// a destructor.
struct ErrorText {
  char text[256] = "PNG error";
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  if (error && message) std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

struct MemoryReader {
  const char* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "truncated PNG data");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

// Appends to a buffer whose room was reserved by the caller; grows it only
// when the compressed image is larger than that.
void write_to_string(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

// The structures of one read, freed together.
struct ReadHandles {
  ErrorText error;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadHandles() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (png) info = png_create_info_struct(png);
  }
  ~ReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  ReadHandles(const ReadHandles&) = delete;
  ReadHandles& operator=(const ReadHandles&) = delete;
};

bool has_signature(std::string_view png) {
  return png.size() >= kSignatureBytes &&
         png_sig_cmp(reinterpret_cast<png_const_bytep>(png.data()), 0, kSignatureBytes) == 0;
}

// Reads the header; false on a libpng error (its text in `handles.error`).
bool read_header(ReadHandles& handles, MemoryReader& reader, PngSize& size) {
  if (setjmp(png_jmpbuf(handles.png))) return false;
  png_set_read_fn(handles.png, &reader, read_from_memory);
  png_set_user_limits(handles.png, 0x7fffffff, 0x7fffffff);
  png_read_info(handles.png, handles.info);
  size = PngSize{png_get_image_width(handles.png, handles.info),
                 png_get_image_height(handles.png, handles.info)};
  return true;
}

// Decodes the rows into `pixels` (width × height × 4 bytes, sized by the
// caller); false on a libpng error.
bool read_rows(ReadHandles& handles, const PngSize& size, std::uint8_t* pixels, png_bytep* rows) {
  if (setjmp(png_jmpbuf(handles.png))) return false;
  png_set_expand(handles.png);
  png_set_strip_16(handles.png);
  png_set_gray_to_rgb(handles.png);
  png_set_add_alpha(handles.png, 0xFF, PNG_FILLER_AFTER);
  (void)png_set_interlace_handling(handles.png);
  png_read_update_info(handles.png, handles.info);
  if (png_get_rowbytes(handles.png, handles.info) != size_t(size.width) * 4)
    png_error(handles.png, "unexpected row size");
  for (std::uint32_t y = 0; y < size.height; ++y) rows[y] = pixels + size_t(y) * size.width * 4;
  png_read_image(handles.png, rows);
  return true;
}

bool write_rows(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
                const char* rgba, std::string* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, write_to_string, flush_nothing);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Screenshots are large and mostly flat: a fast level keeps a 4K image
  // well under a second and loses little size.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const size_t stride = size_t(width) * 4;
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(rgba + y * stride));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                    std::string_view rgba) {
  if (std::uint64_t(width) * height * 4 != rgba.size())
    return make_error("pixel data does not match the size");
  ErrorText error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string out;
  out.reserve(rgba.size() / 4 + 1024);
  const bool written = info && write_rows(png, info, width, height, rgba.data(), &out);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!written) return make_error(info ? error.text : "out of memory");
  return out;
}

Result<PngSize> read_png_size(std::string_view png) {
  if (!has_signature(png)) return make_error("not a PNG image");
  ReadHandles handles;
  if (!handles.info) return make_error("out of memory");
  MemoryReader reader{png.data(), png.size()};
  PngSize size;
  if (!read_header(handles, reader, size)) return make_error(handles.error.text);
  return size;
}

Result<std::vector<std::uint8_t>> decode_png_rgba(std::string_view png, std::uint64_t max_pixels,
                                                  PngSize& size) {
  if (!has_signature(png)) return make_error("not a PNG image");
  ReadHandles handles;
  if (!handles.info) return make_error("out of memory");
  MemoryReader reader{png.data(), png.size()};
  if (!read_header(handles, reader, size)) return make_error(handles.error.text);
  if (std::uint64_t(size.width) * size.height > max_pixels) return make_error("image too large");
  std::vector<std::uint8_t> pixels(size_t(size.width) * size.height * 4);
  std::vector<png_bytep> rows(size.height);
  if (!read_rows(handles, size, pixels.data(), rows.data())) return make_error(handles.error.text);
  return pixels;
}

}  // namespace penlore
