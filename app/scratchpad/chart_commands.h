#pragma once
// The demo chart's spoken commands: the moves between the chart's boxes,
// the section jumps, and the section headings of a note copied into the
// pad with where a section phrase puts the pad's caret. Pure; phrases are
// compared once normalised (normalizeScratchpadPhrase).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/store/records/text.h"

namespace app {

enum class ChartCommand { openNote, goToAssessmentAndPlan, nextBox, previousBox };

struct SectionJump {
  bool backwards = false;
  bool operator==(const SectionJump&) const = default;
};

// A section heading found in the pad's text.
struct CopiedSection {
  std::string_view name;
  std::int64_t start = 0;
  // The first LF at or after `start`, or the text's length.
  std::int64_t lineEnd = 0;
  bool operator==(const CopiedSection&) const = default;
};

std::optional<ChartCommand> chartCommandForPhrase(TextView text);
// "next section" is a chart command, tested first.
std::optional<SectionJump> sectionJumpForPhrase(TextView text);
// Each heading once, in text order; of headings that start together the
// longer name, of overlapping ones the first.
std::vector<CopiedSection> findCopiedSections(TextView text);
// The end of the heading line the phrase asks for: the first review of
// systems for the "go to" phrases, the next or previous section from the
// caret for "next section" and "previous section"; none when there is no
// such section.
std::optional<std::int64_t> sectionTargetFor(TextView text, std::int64_t caret, TextView phrase);

}  // namespace app
