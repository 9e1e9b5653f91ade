/*
 * Keeps the process's one set of service pointers and gives `Clipboard` its fallbacks, built on
 * the plain reads an implementation must supply. The watcher's fallbacks ignore the time-out and
 * never report one.
 */
#include "platform/desktop_services.h"

namespace penlore {
namespace {
DesktopServices& cell() {
  static DesktopServices services;
  return services;
}
}  // namespace

void Clipboard::request_text(TextAnswer done) { done(read_text()); }

WatchRead<ClipboardText> Clipboard::watch_text(std::chrono::milliseconds, std::uint64_t max_bytes) {
  auto text = read_text();
  // A failed read and an empty clipboard both come back as nothing.
  if (!text || !*text) return {};
  if ((**text).size() > max_bytes) return {ClipboardText{{}, false, (**text).size()}};
  return {ClipboardText{std::move(**text), false}};
}

WatchRead<ClipboardImage> Clipboard::watch_image(std::chrono::milliseconds, std::uint64_t max_pixels) {
  auto image = read_image();
  if (!image || !*image) return {};
  ClipboardImage& found = **image;
  // Widened before multiplying: in 32 bits, 65536 by 65536 would wrap to 0 and pass the limit.
  if (std::uint64_t(found.width) * found.height > max_pixels) found.rgba.clear();
  return {std::move(found)};
}

std::optional<std::uint64_t> Clipboard::owner_changes() { return std::nullopt; }

Status Clipboard::write_image(const ClipboardImage&, const std::string&) {
  return make_error("This clipboard cannot hold an image");
}

void set_desktop_services(const DesktopServices& services) { cell() = services; }

const DesktopServices& desktop_services() { return cell(); }

}  // namespace penlore
