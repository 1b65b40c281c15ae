#pragma once
// The menu entry that starts the installed product: written by setup at
// each install and kept current by the desktop program at its start, both
// from these texts, so the two never disagree on what an entry holds.
#include <optional>
#include <string>
#include <string_view>

namespace ovelin::updater {

inline constexpr std::string_view kDesktopFileId = "Ovelin.ovelin_dareduziv";
inline constexpr std::string_view kProductDisplayName = "Ovelin Dareduziv";

// A control character (below 0x20, or 0x7f) anywhere in the text: no such
// path is written into a unit or a desktop entry.
bool HasControlCharacter(std::string_view text);

// One argument of a desktop entry's Exec line, as the value is written in
// the file: double-quoted when it holds a reserved character, with '"', '`',
// '$' and '\' escaped inside the quotes; '%' doubled; then each '\' doubled
// again by the string-value escaping that applies before the quoting.
std::string QuoteDesktopExecArgument(std::string_view argument);

// The desktop entry starting `launcher_path`.
std::string DesktopEntryText(std::string_view launcher_path);

// The value of the "Exec" key of the entry's "[Desktop Entry]" group, as it
// stands in the file (blanks around "=" dropped); none when there is none.
std::optional<std::string> DesktopEntryExecValue(std::string_view entry_text);

}  // namespace ovelin::updater
