#include "app/scratchpad/chart_note_commands.h"

#include <array>
#include <utility>

namespace app {

std::optional<ChartNoteCommand> chartNoteCommandFor(std::string_view phrase) {
  using enum ChartNoteCommand;
  static constexpr std::array<std::pair<std::string_view, ChartNoteCommand>, 13> kPhrases = {{
      {"previous box", previousBox},
      {"next section", nextBox},
      {"next box", nextBox},
      {"go to assessment and plan", assessmentAndPlan},
      {"go to the assessment and plan", assessmentAndPlan},
      {"open h p note", openNote},
      {"open the h p note", openNote},
      {"open hnp note", openNote},
      {"open the hnp note", openNote},
      {"open h and p note", openNote},
      {"open the h and p note", openNote},
      {"open progress note", openNote},
      {"open the progress note", openNote},
  }};
  for (const auto& [text, command] : kPhrases) {
    if (text == phrase) return command;
  }
  return std::nullopt;
}

}  // namespace app
