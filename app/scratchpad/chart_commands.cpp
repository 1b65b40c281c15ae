#include "app/scratchpad/chart_commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "app/scratchpad/scratchpad_phrases.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::array<std::string_view, 5> kSectionNames = {"history of present illness", "review of systems",
                                                           "review of system", "hpi", "ros"};
constexpr std::array<std::string_view, 3> kReviewOfSystems = {"review of systems", "review of system", "ros"};
constexpr std::array<std::string_view, 4> kReviewOfSystemsPhrases = {"go to ros", "go to r o s", "go to review of systems",
                                                                     "go to review of system"};

bool listed(std::string_view value, const auto& list) { return std::find(list.begin(), list.end(), value) != list.end(); }

bool isWordCharacter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'); }

}  // namespace

std::optional<ChartCommand> chartCommandForPhrase(TextView text) {
  using enum ChartCommand;
  static constexpr std::array<std::pair<std::string_view, ChartCommand>, 13> kPhrases = {{
      {"open h p note", openNote},
      {"open the h p note", openNote},
      {"open hnp note", openNote},
      {"open the hnp note", openNote},
      {"open h and p note", openNote},
      {"open the h and p note", openNote},
      {"open progress note", openNote},
      {"open the progress note", openNote},
      {"go to assessment and plan", goToAssessmentAndPlan},
      {"go to the assessment and plan", goToAssessmentAndPlan},
      {"next section", nextBox},
      {"next box", nextBox},
      {"previous box", previousBox},
  }};
  const std::string phrase = normalizeScratchpadPhrase(text);
  for (const auto& [spoken, command] : kPhrases) {
    if (spoken == phrase) return command;
  }
  return std::nullopt;
}

std::optional<SectionJump> sectionJumpForPhrase(TextView text) {
  const std::string phrase = normalizeScratchpadPhrase(text);
  if (listed(phrase, kReviewOfSystemsPhrases)) return SectionJump{false};
  if (phrase == "previous section") return SectionJump{true};
  return std::nullopt;
}

std::vector<CopiedSection> findCopiedSections(TextView text) {
  // One character for one, so that positions in it are the text's.
  Text lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char32_t c) { return base::unicode::simple_lower(c); });
  std::vector<CopiedSection> found;
  const auto size = static_cast<std::int64_t>(text.size());
  for (const std::string_view name : kSectionNames) {
    const Text needle = toText(name);
    for (std::size_t at = lower.find(needle); at != Text::npos; at = lower.find(needle, at + 1)) {
      if (at > 0 && isWordCharacter(lower[at - 1])) continue;
      const std::size_t after = at + needle.size();
      if (after < lower.size() && isWordCharacter(lower[after])) continue;
      const std::size_t lf = text.find(U'\n', at);
      found.push_back({name, static_cast<std::int64_t>(at), lf == TextView::npos ? size : static_cast<std::int64_t>(lf)});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const CopiedSection& a, const CopiedSection& b) {
    return a.start != b.start ? a.start < b.start : a.name.size() > b.name.size();
  });
  std::vector<CopiedSection> kept;
  for (const CopiedSection& section : found) {
    if (!kept.empty() && section.start < kept.back().start + static_cast<std::int64_t>(kept.back().name.size())) continue;
    kept.push_back(section);
  }
  return kept;
}

std::optional<std::int64_t> sectionTargetFor(TextView text, std::int64_t caret, TextView phrase) {
  const std::vector<CopiedSection> sections = findCopiedSections(text);
  if (sections.empty()) return std::nullopt;
  const std::string spoken = normalizeScratchpadPhrase(phrase);
  if (listed(spoken, kReviewOfSystemsPhrases)) {
    for (const CopiedSection& section : sections) {
      if (listed(section.name, kReviewOfSystems)) return section.lineEnd;
    }
    return std::nullopt;
  }
  const std::int64_t at = std::clamp<std::int64_t>(caret, 0, static_cast<std::int64_t>(text.size()));
  std::int64_t current = -1;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    if (sections[k].start <= at) current = static_cast<std::int64_t>(k);
  }
  std::int64_t target = -1;
  if (spoken == "next section") target = current + 1;
  if (spoken == "previous section") target = current > 0 ? current - 1 : -1;
  if (target < 0 || target >= static_cast<std::int64_t>(sections.size())) return std::nullopt;
  return sections[static_cast<std::size_t>(target)].lineEnd;
}

}  // namespace app
