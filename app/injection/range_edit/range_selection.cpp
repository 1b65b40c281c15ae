#include "app/injection/range_edit/range_selection.h"

#include <algorithm>

#include "app/core/logging/logging_service.h"

namespace app {

std::vector<std::string> RangeApplyTags::sorted() const {
  std::set<std::string> all = risk;
  all.insert(path.begin(), path.end());
  return {all.begin(), all.end()};
}

Text normaliseForCompare(TextView text) { return Text(text); }
Text normaliseCollapsed(TextView text) { return Text(text); }
NormalisedText normaliseWithOffsets(TextView text) { return {Text(text), {0}}; }
std::int64_t offsetMapAt(const std::vector<std::int64_t>& offsets, std::int64_t index) {
  if (offsets.empty()) return 0;
  return offsets[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, std::ssize(offsets) - 1))];
}
bool textsEqual(const std::optional<Text>& actual, TextView expected) { return actual && *actual == expected; }
std::optional<NearbyMatch> nearbyNormalisedMatch(std::int64_t, TextView, const FocusedTextInfo&, std::int64_t) {
  return std::nullopt;
}
bool selectionMatches(const RangeEdit&, const FocusedTextInfo&, std::int64_t, std::optional<OffsetRange>) {
  return false;
}
bool exactSelectionMatches(const RangeEdit&, const FocusedTextInfo&) { return false; }
std::int64_t detectSelectionShift(const RangeEdit&, const FocusedTextInfo&) { return 0; }
bool isShortStructured(const RangeEdit&) { return false; }
std::vector<std::string> strategyTags(const SelectionByTextResult&) { return {}; }
std::string preview(TextView, std::size_t) { return {}; }

RangeSelection::RangeSelection(Dependencies deps, Scope scope) : deps_(deps), scope_(std::move(scope)) {}

QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::rereadRange(std::int64_t, std::int64_t,
                                                                        std::int64_t) const {
  co_return std::nullopt;
}
QCoro::Task<bool> RangeSelection::selectRange(RangeEdit) { co_return false; }
QCoro::Task<TextSelectionOutcome> RangeSelection::selectByText(RangeEdit) { co_return TextSelectionOutcome{}; }
QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::verifySelection(RangeEdit, std::optional<SelectionAnchor>) {
  co_return std::nullopt;
}
QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::revalidationWindow(RangeEdit, std::int64_t,
                                                                               std::optional<SelectionAnchor>) {
  co_return std::nullopt;
}
QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::browserRecovery(RangeEdit, FocusedTextInfo,
                                                                            std::int64_t) {
  co_return std::nullopt;
}
QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::shortStructuredStability(RangeEdit, FocusedTextInfo info,
                                                                                     std::int64_t,
                                                                                     std::optional<OffsetRange>) {
  co_return info;
}
QCoro::Task<std::optional<FocusedTextInfo>> RangeSelection::riskySelectionSpotCheck(RangeEdit) {
  co_return std::nullopt;
}

void RangeSelection::debug(std::string_view line) const {
  deps_.logging.debug(scope_.label + ": " + std::string(line), kRangeApplyLogTag);
}
void RangeSelection::info(std::string_view line) const {
  deps_.logging.info(scope_.label + ": " + std::string(line), kRangeApplyLogTag);
}
void RangeSelection::warning(std::string_view line) const {
  deps_.logging.warning(scope_.label + ": " + std::string(line), kRangeApplyLogTag, LogDetails{});
}
void RangeSelection::error(std::string_view line) const {
  deps_.logging.error(scope_.label + ": " + std::string(line), kRangeApplyLogTag, LogDetails{});
}

}  // namespace app
