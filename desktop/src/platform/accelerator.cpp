#include "platform/accelerator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace penlore {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

const std::map<std::string, std::string>& modifiers() {
  static const std::map<std::string, std::string> table = {
      {"cmdorctrl", "<Control>"}, {"commandorcontrol", "<Control>"}, {"ctrl", "<Control>"},
      {"control", "<Control>"},   {"cmd", "<Super>"},               {"command", "<Super>"},
      {"super", "<Super>"},       {"meta", "<Super>"},              {"shift", "<Shift>"},
      {"alt", "<Alt>"},           {"option", "<Alt>"},              {"altgr", "<Mod5>"},
  };
  return table;
}

const std::map<std::string, std::string>& named_keys() {
  static const std::map<std::string, std::string> table = {
      {"space", "space"},        {"enter", "Return"},      {"return", "Return"},
      {"tab", "Tab"},            {"escape", "Escape"},     {"esc", "Escape"},
      {"backspace", "BackSpace"}, {"delete", "Delete"},    {"insert", "Insert"},
      {"home", "Home"},          {"end", "End"},           {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"}, {"up", "Up"},             {"down", "Down"},
      {"left", "Left"},          {"right", "Right"},       {"plus", "plus"},         {"+", "plus"},
      {"-", "minus"},            {"=", "equal"},           {",", "comma"},
      {".", "period"},           {"/", "slash"},           {";", "semicolon"},
      {"'", "apostrophe"},       {"[", "bracketleft"},     {"]", "bracketright"},
      {"\\", "backslash"},       {"`", "grave"},
  };
  return table;
}

Result<std::string> key_name(const std::string& part) {
  if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(part[0]))));
  }
  std::string key = lower(part);
  if (auto found = named_keys().find(key); found != named_keys().end()) return found->second;
  if (key.size() >= 2 && key[0] == 'f' &&
      std::all_of(key.begin() + 1, key.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int n = std::stoi(key.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  return make_error("Couldn't identify \"" + part + "\" as a valid key");
}

}  // namespace

Result<std::string> accelerator_to_keybinding(const std::string& accelerator) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : accelerator) {
    if (c == '+' && !trim(current).empty()) {
      parts.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!trim(current).empty()) parts.push_back(trim(current));
  if (parts.empty()) return make_error("Unexpected empty accelerator");

  std::string binding;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto found = modifiers().find(lower(parts[i]));
    if (found == modifiers().end()) {
      return make_error("Couldn't identify \"" + parts[i] + "\" as a valid modifier");
    }
    if (binding.find(found->second) == std::string::npos) binding += found->second;
  }
  auto key = key_name(parts.back());
  if (!key) return key.err();
  return binding + *key;
}

}  // namespace penlore
