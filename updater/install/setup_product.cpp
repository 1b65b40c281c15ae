#include "updater/install/setup_product.h"

namespace ovelin::updater {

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

}  // namespace ovelin::updater
