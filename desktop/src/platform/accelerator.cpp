/*
 * Turns a hotkey text into modifier flags and a keysym name, and turns those back into the key
 * grabber's binding text. parse_accelerator splits the text at each plus sign, feeds the tokens
 * before the last to apply_modifier and hands the last to with_key, which gets the keysym name
 * from key_for. The functions keep no state between calls; results and errors travel in the
 * returned values.
 */
#include "platform/accelerator.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace penlore {
namespace {

// Folds ASCII letters alone and leaves other bytes as they are, so the result does not depend on
// the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto begin = text.find_first_not_of(kSpace);
  // Without this return, a blank text would send npos to substr, which throws.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

// Sets the modifier `token` names; false when it names none.
bool apply_modifier(std::string_view token, Accelerator& a) {
  const std::string name = lower(token);
  if (name == "alt" || name == "option") {
    a.alt = true;
  } else if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "cmdorcontrol" ||
             name == "commandorctrl" || name == "commandorcontrol") {
    a.ctrl = true;
  } else if (name == "shift") {
    a.shift = true;
  } else if (name == "super" || name == "cmd" || name == "command") {
    a.super = true;
  } else {
    return false;
  }
  return true;
}

// Runs the setter on a throwaway value, so both functions share one list of names.
bool is_modifier(std::string_view token) {
  Accelerator scratch;
  return apply_modifier(token, scratch);
}

// The left-hand names are in lower case because key_for folds the token before comparing; an
// upper-case entry could never match.
const std::pair<std::string_view, std::string_view> kNamedKeys[] = {
    {"'", "apostrophe"},      {",", "comma"},         {"-", "minus"},           {".", "period"},
    {"/", "slash"},           {";", "semicolon"},     {"=", "equal"},           {"[", "bracketleft"},
    {"]", "bracketright"},    {"\\", "backslash"},    {"`", "grave"},           {"space", "space"},
    {"enter", "Return"},      {"return", "Return"},   {"tab", "Tab"},           {"backspace", "BackSpace"},
    {"delete", "Delete"},     {"insert", "Insert"},   {"home", "Home"},         {"end", "End"},
    {"pageup", "Page_Up"},    {"pagedown", "Page_Down"}, {"up", "Up"},          {"arrowup", "Up"},
    {"down", "Down"},         {"arrowdown", "Down"},  {"left", "Left"},         {"arrowleft", "Left"},
    {"right", "Right"},       {"arrowright", "Right"}, {"escape", "Escape"},    {"esc", "Escape"},
    {"printscreen", "Print"}, {"scrolllock", "Scroll_Lock"}, {"pause", "Pause"}, {"numlock", "Num_Lock"},
    {"capslock", "Caps_Lock"},
};

// The key `token` names, with its function-key number; none when unknown.
std::optional<std::pair<std::string, int>> key_for(std::string_view token) {
  // Letters and digits are their own keysym names; other single characters, such as a comma, fall
  // through to the table.
  if (token.size() == 1) {
    char c = token[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::pair<std::string, int>(std::string(1, c), 0);
    if (c >= 'A' && c <= 'Z') return std::pair<std::string, int>(lower(token), 0);
  }
  const std::string name = lower(token);
  for (const auto& [text, keysym] : kNamedKeys) {
    if (name == text) return std::pair<std::string, int>(std::string(keysym), 0);
  }
  // F1 to F24, written without a leading zero.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9' &&
      (name.size() == 2 || (name[2] >= '0' && name[2] <= '9'))) {
    // stoi cannot throw here, since the test above admits one or two digits. "F24" passes the
    // limit below and "F25" does not.
    int number = std::stoi(name.substr(1));
    if (number <= 24) return std::pair<std::string, int>("F" + std::to_string(number), number);
  }
  return std::nullopt;
}

Error not_recognised(std::string_view token) {
  return make_error(fmt::format(
      "Couldn't recognise \"{}\" as a valid key for a hotkey; if it should be one, please report it to the "
      "Penlore developers",
      token));
}

Error bad_format(std::string_view text) {
  return make_error(fmt::format(
      "Invalid hotkey format: \"{}\", an hotkey should have the modifiers first and only one main key, for "
      "example: \"Shift + Alt + K\"",
      text));
}

Result<Accelerator> with_key(Accelerator a, std::string_view token) {
  auto key = key_for(token);
  if (!key) return not_recognised(token);
  a.key = std::move(key->first);
  a.function_key = key->second;
  return a;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  // A lone word is read as a key, so "Shift" by itself ends as not recognised, while "Ctrl+Shift"
  // is a format error. An empty text also ends as not recognised, not as an empty token.
  if (text.find('+') == std::string_view::npos) return with_key(Accelerator{}, trim_ascii_space(text));

  std::vector<std::string_view> tokens;
  for (std::size_t start = 0;;) {
    std::size_t plus = text.find('+', start);
    std::string_view token = trim_ascii_space(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (token.empty()) return make_error(fmt::format("Found empty token while parsing hotkey: {}", text));
    tokens.push_back(token);
    if (plus == std::string_view::npos) break;
    // After a trailing plus, start equals the text's length; substr accepts that and yields the
    // empty token that is refused above.
    start = plus + 1;
  }

  Accelerator a;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    // A repeated modifier passes, as setting a flag twice changes nothing.
    if (apply_modifier(tokens[i], a)) continue;
    // A key before the last token means something follows the key.
    if (key_for(tokens[i])) return bad_format(text);
    return not_recognised(tokens[i]);
  }
  // Tested before with_key, which would report the "Shift" of "Ctrl+Shift" as an unknown key.
  if (is_modifier(tokens.back())) return bad_format(text);
  return with_key(std::move(a), tokens.back());
}

// The order of the modifiers is fixed here, whatever order the text had: "Shift+CmdOrCtrl+G" gives
// "<Control><Shift>g".
std::string accelerator_keybinding(const Accelerator& a) {
  std::string binding;
  if (a.ctrl) binding += "<Control>";
  if (a.alt) binding += "<Alt>";
  if (a.shift) binding += "<Shift>";
  if (a.super) binding += "<Super>";
  return binding + a.key;
}

}  // namespace penlore
