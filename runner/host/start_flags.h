#pragma once
// The command line as the host reads it. Every argument after the program
// name reaches the module as an entry argument, in order; two of them also
// decide how the main window appears at its first frame.
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct StartFlags {
  // False with "--background": the window stays hidden at its first frame.
  bool show_on_first_frame = true;
  // False with "--show-inactive": shown without taking the focus.
  bool activate_on_show = true;
  bool operator==(const StartFlags&) const = default;
};

// Recognised only as whole arguments written exactly so, at any position.
StartFlags readStartFlags(const std::vector<std::string>& arguments);

// argv[1..] as UTF-8 text; an argument that is not valid UTF-8 is passed as
// empty text.
std::vector<std::string> ReadCommandLineArguments(int argc, const char* const* argv);

bool isValidUtf8(std::string_view text);

}  // namespace runner
