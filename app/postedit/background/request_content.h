#pragma once
// What a post-edit request carries besides its target: the context around
// it, the spans the model must leave alone, where each part of the target
// came from and how fresh it is, the parts voice commands wrote, the
// structure hints and the instruction sentences.
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/postedit/background/candidates.h"
#include "app/postedit/background/guards.h"
#include "app/postedit/background/shaping.h"
#include "base/json.h"

namespace app {

struct RequestContentInputs {
  const FocusedTextInfo& read;
  const ShapedTarget& target;
  // The windows that passed the drift check.
  const std::vector<RecentEditWindow>& windows;
  // The ledger's windows, newest first (for earlier post-edits).
  const std::vector<RecentEditWindow>& ledgerWindows;
  const std::vector<CorrectedRegion>& correctedRegions;
  const PostEditCandidate& candidate;
  // Wall time of now, for window ages.
  TimePoint now;
};

struct RequestContent {
  Text contextBefore;
  Text contextAfter;
  // Target offsets; "caps_mode" spans included (the guards read them).
  std::vector<GuardSpan> protectedSpans;
  base::Json spanMetadata = base::Json::array();
  base::Json commandSpans = base::Json::array();
  // (offset, length) of each command span, for the guards.
  std::vector<std::pair<std::int64_t, std::int64_t>> commandRanges;
  base::Json structureHints = base::Json::object();
  std::string customInstructions;
  bool allowApplyDuringSpeech = false;
  bool documentHasPlaceholders = false;
  bool targetHasPlaceholders = false;
  bool freshRightEdge = false;
  bool stablePrefix = false;
  bool punctuationSensitive = false;
  bool boundaryHardened = false;
  bool unfinishedDelimiterTail = false;

  // The protected spans as the request sends them: without "caps_mode".
  base::Json protectedSpansPayload() const;
};

constexpr std::int64_t kDelimiterTailWindowChars = 48;
inline constexpr std::string_view kNumericGuardMode = "allow_same_token";

RequestContent buildRequestContent(const RequestContentInputs& inputs);
bool hasUnfinishedDelimiterTail(TextView target);

}  // namespace app
