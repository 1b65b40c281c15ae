#pragma once
// The desktop's default browser: the handler of x-scheme-handler/https
// (xdg-mime), started as its desktop entry says, without a page.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

// The command of a desktop entry: the Exec key of its [Desktop Entry]
// group split into words (double quotes group, a backslash escapes the next
// character), field codes (%u, %U, %f, ...) left out and "%%" kept as "%".
// Nullopt without an Exec key or with an empty one.
std::optional<std::vector<std::string>> DesktopEntryCommand(std::string_view entry);

// The file of desktop id `id` in the applications folders of the data
// folders (the user's first); empty when none holds it.
std::filesystem::path FindDesktopEntry(const std::string& id, const std::vector<std::filesystem::path>& data_folders);

// Starts the default browser; true when its program started.
bool OpenDefaultBrowserWindow(NativeLog& log);

}  // namespace runner::text_automation
