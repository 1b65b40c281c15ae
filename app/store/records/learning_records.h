#pragma once
// Passive learning from the user's edits: candidates, the classifier's
// verdicts, learned entries and the local pre-check.
#include <cstdint>
#include <optional>
#include <variant>

#include "app/store/enums/learning_enums.h"
#include "app/store/records/record.h"

namespace app {

// How a word of the dictated text came to be.
struct EditCorrectionChainFields {
  // The recogniser's own word or phrase.
  Text rawSttText{};
  // The correction layer that changed it.
  CorrectionChainLayer layer = CorrectionChainLayer::bpe;
};
APP_RECORD(EditCorrectionChain, rawSttText, layer);

// One user edit that may teach the dictionary.
struct LearnedEditCandidateFields {
  std::int64_t candidateId = 0;
  // The text the system wrote.
  Text originalSpan{};
  // The user's replacement.
  Text editedSpan{};
  // The surrounding text.
  Text context{};
  // The field it happened in.
  Text focusKey{};
  TimePoint detectedAt{};
  std::optional<EditCorrectionChain> correctionChain{};
};
APP_RECORD(LearnedEditCandidate, candidateId, originalSpan, editedSpan, context, focusKey, detectedAt,
           correctionChain);

// The classifier's verdict on one candidate.
struct ClassifyEditVerdictFields {
  std::int64_t candidateId = 0;
  Text decision{};
  Text ruleType{};
  Text reasonCode{};
  Text confidence{};
  Text misspelledText{};
  Text correctText{};
};
APP_RECORD(ClassifyEditVerdict, candidateId, decision, ruleType, reasonCode, confidence, misspelledText,
           correctText);

struct ClassifyEditResultFields {
  List<ClassifyEditVerdict> verdicts{};
  // The classification feature is turned off.
  bool featureDisabled = false;
};
APP_RECORD(ClassifyEditResult, verdicts, featureDisabled);

// A dictionary entry written by learning.
struct LearnedEntryRecordFields {
  std::int64_t entryId = 0;
  [[no_unique_address]] FixedBool<true> createdNew{};
  Text misspelledText{};
  Text correctText{};
};
APP_RECORD(LearnedEntryRecord, entryId, createdNew, misspelledText, correctText);

// Where an observed text differs from its baseline.
struct ExtractedEditRegionFields {
  Text originalSpan{};
  Text editedSpan{};
  // The region in the baseline text.
  std::int64_t baselineStart = 0;
  std::int64_t baselineEnd = 0;
  // The region in the current text.
  std::int64_t currentStart = 0;
  std::int64_t currentEnd = 0;
};
APP_RECORD(ExtractedEditRegion, originalSpan, editedSpan, baselineStart, baselineEnd, currentStart, currentEnd);

// The local pre-check of a candidate.
struct HeuristicVerdictRejectFields {
  HeuristicRejectReason reason = HeuristicRejectReason::notSimilar;
};
APP_RECORD_NAMED(HeuristicVerdictReject, "HeuristicVerdict.reject", reason);
struct HeuristicVerdictAcceptFields {};
APP_RECORD_NAMED(HeuristicVerdictAccept, "HeuristicVerdict.accept");
using HeuristicVerdict = std::variant<HeuristicVerdictReject, HeuristicVerdictAccept>;

}  // namespace app
