#pragma once
// The demo chart's spoken note commands: which phrase (lower case, without
// punctuation) asks for which move through the chart.
#include <optional>
#include <string_view>

namespace app {

enum class ChartNoteCommand { previousBox, nextBox, assessmentAndPlan, openNote };

std::optional<ChartNoteCommand> chartNoteCommandFor(std::string_view phrase);

}  // namespace app
