#include "updater/layout/desktop_entry.h"

namespace ovelin::updater {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

std::string QuoteDesktopExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quoted = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  // The quoting rule first, on the argument as the launcher of the entry
  // will see it.
  std::string unquoted;
  if (quoted) unquoted += '"';
  for (const char c : argument) {
    if (c == '%') {
      unquoted += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) unquoted += '\\';
    unquoted += c;
  }
  if (quoted) unquoted += '"';
  // Then the string value's own escapes, which a reader undoes first.
  std::string value;
  for (const char c : unquoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string DesktopEntryText(std::string_view launcher_path) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += kProductDisplayName;
  text += "\nExec=";
  text += QuoteDesktopExecArgument(launcher_path);
  text += "\nIcon=";
  text += kDesktopFileId;
  text += '\n';
  return text;
}

std::optional<std::string> DesktopEntryExecValue(std::string_view entry_text) {
  bool in_entry_group = false;
  while (!entry_text.empty()) {
    const std::size_t end = entry_text.find('\n');
    const std::string_view line = TrimBlanks(entry_text.substr(0, end));
    entry_text = end == std::string_view::npos ? std::string_view() : entry_text.substr(end + 1);
    if (line.starts_with('[')) {
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry_group) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)) != "Exec") continue;
    return std::string(TrimBlanks(line.substr(equals + 1)));
  }
  return std::nullopt;
}

}  // namespace ovelin::updater
