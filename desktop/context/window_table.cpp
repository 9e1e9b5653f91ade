/*
 * Builds the two start-up window records from constants and points their addresses at versioned
 * pages. The label ties the two steps together: the rewrite looks up each entry's page by label
 * and ignores the url already stored.
 */
#include "window_table.h"

namespace penlore {

std::vector<WindowDefinition> window_table() {
  WindowDefinition main;
  main.label = "main";
  main.url = "index.html";
  main.width = 960;
  main.height = 680;
  main.min_width = 720;
  main.min_height = 480;
  main.title = "Penlore";

  WindowDefinition quick_paste;
  quick_paste.label = "quick-paste";
  quick_paste.url = "/quick-paste.html";
  quick_paste.width = 600;
  quick_paste.height = 500;
  quick_paste.resizable = false;
  quick_paste.title = "Quick Paste";
  quick_paste.transparent = true;
  quick_paste.visible = false;
  quick_paste.decorations = false;
  quick_paste.always_on_top = true;
  quick_paste.skip_taskbar = true;

  return {main, quick_paste};
}

std::optional<std::string> fixed_page_path(const std::string& label) {
  if (label == "main") return "index.html";
  if (label == "quick-paste") return "/quick-paste.html";
  return std::nullopt;
}

void rewrite_start_urls(std::vector<WindowDefinition>& windows, const std::string& version) {
  for (auto& window : windows) {
    // Assigning from the fixed path instead of appending to url keeps a second run from stacking
    // queries: version 1.2 gives "index.html?v=1.2" each time.
    if (auto path = fixed_page_path(window.label)) window.url = *path + "?v=" + version;
  }
}

}  // namespace penlore
