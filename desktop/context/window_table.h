// The window table: the windows the shell creates at start-up, fixed when the
// program is built. Windows are known everywhere by their labels ("main",
// "quick-paste"): permission grants, window operations and events name them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace penlore {

// One window. Sizes are logical pixels. Fields that keep the toolkit's default
// in both windows are left out.
struct WindowDefinition {
  std::string label;
  bool create_at_startup = true;
  // Path of an embedded page (or an address), rewritten at start-up to carry "?v=".
  std::string url;
  bool file_drop_handled_by_shell = true;
  bool centered = true;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool focused = true;
  bool transparent = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool zoom_hotkeys = false;
  bool private_storage = false;
};

// `main` (960 x 680, shown), then `quick-paste` (600 x 500, hidden, frameless).
std::vector<WindowDefinition> window_table();

// The page path of a known window label ("index.html", "/quick-paste.html"), or nothing.
std::optional<std::string> fixed_page_path(const std::string& label);

// Replaces the start address of "main" and "quick-paste" by their fixed page
// path followed by "?v=" and `version`; other entries keep theirs.
void rewrite_start_urls(std::vector<WindowDefinition>& windows, const std::string& version);

}  // namespace penlore
