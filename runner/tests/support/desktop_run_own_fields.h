#pragma once
// Two runs of the desktop run about where the program's field navigation
// and its watching of dictated text reach: a field of another program that
// holds placeholders, reached by a click, has its Tab taken and its first
// placeholder selected; dictation into the program's own dictionary search
// field is watched by nothing, so the quit sends no edit observation of it
// and nothing of it is learned.
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace runner::testing {

class GtkField;
class XDisplay;
class XPointer;

// What the runs reach of the desktop run.
struct OwnFieldRunParts {
  XDisplay& display;
  XPointer& pointer;
  std::filesystem::path work;
  std::function<std::int64_t()> program_pid;
  // Whether the program's output holds the text so far.
  std::function<bool(const char*)> said;
  std::function<void(const std::string&)> mark;
  // One key pressed and let go by its virtual-key code; a failure's text.
  std::function<std::string(int virtual_key, const char* name)> press_key;
  // The hotkey held while the passage plays, then the program's stop.
  std::function<std::string()> dictate;
  // The program's window as a picture and its words as recognised, in
  // lower case.
  std::function<std::pair<QImage, std::string>()> screen_text;
};

// --placeholder-focus: gtk_field's view holds bracket placeholders; a click
// moves the focus from its entry into it, and Tab selects the first one.
std::string tabIntoPlaceholdersReachedByAClick(OwnFieldRunParts& parts, GtkField& field);

// --own-field: the dictionary page opened from the home card, a click into
// its search field, the passage dictated there.
std::string dictateIntoTheDictionarySearch(OwnFieldRunParts& parts, const std::string& expected);
// After the program's quit (which sends the last edit observation): no
// batch reached the proxy and nothing was classified for learning.
std::string nothingOfTheOwnFieldWatched(const std::vector<std::string>& edit_observation_batches,
                                        const std::vector<std::string>& classify_requests);

}  // namespace runner::testing
