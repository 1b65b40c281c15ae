#include "app/postedit/learning/candidate_heuristics.h"

#include <algorithm>
#include <cmath>

#include "app/account/phonetic_encoder.h"
#include "app/postedit/learning/edit_regions.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "base/unicode.h"

namespace app {

namespace {

// Word characters and spaces only, trimmed.
Text strippedText(TextView text) {
  Text out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (isLearningWordChar(c) || c == U' ') out += c;
  }
  return Text(base::unicode::strip(out));
}

bool isNumericWord(TextView word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char32_t c) {
    return (c >= U'0' && c <= U'9') || c == U'.' || c == U',' || c == U':' || c == U'/' || c == U'%' || c == U'-';
  });
}

// Within max(1, floor(0.6 × the first text's length)) edits, lower-cased.
bool closeSpelling(TextView from, TextView to) {
  const auto limit = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(0.6 * static_cast<double>(from.size()))));
  return levenshteinWithin(base::unicode::to_lower(from), base::unicode::to_lower(to), limit).has_value();
}

HeuristicVerdict reject(HeuristicRejectReason reason) { return HeuristicVerdictReject({.reason = reason}); }

}  // namespace

std::string primaryPhoneticKey(TextView text) { return PhoneticEncoder::encode(text).primary; }

std::string heuristicRejectCode(HeuristicRejectReason reason) {
  switch (reason) {
    case HeuristicRejectReason::insertionOrDeletion: return "INSERTION_OR_DELETION";
    case HeuristicRejectReason::spanTooLong: return "SPAN_TOO_LONG";
    case HeuristicRejectReason::punctuationOnly: return "PUNCTUATION_ONLY";
    case HeuristicRejectReason::caseOnly: return "CASE_ONLY";
    case HeuristicRejectReason::numericToken: return "NUMERIC_TOKEN";
    case HeuristicRejectReason::tokenTooShort: return "TOKEN_TOO_SHORT";
    case HeuristicRejectReason::notSimilar: return "NOT_SIMILAR";
    case HeuristicRejectReason::alreadyInDictionary: return "ALREADY_IN_DICTIONARY";
    case HeuristicRejectReason::triggerAlreadyMapped: return "TRIGGER_ALREADY_MAPPED";
    case HeuristicRejectReason::reverseOfExisting: return "REVERSE_OF_EXISTING";
    case HeuristicRejectReason::phoneticCollision: return "PHONETIC_COLLISION";
  }
  return "NOT_SIMILAR";
}

HeuristicVerdict CandidateHeuristics::evaluate(TextView edited, const std::vector<PersonalDictionaryEntry>& entries,
                                               TextView original) const {
  const TextView o = base::unicode::strip(original);
  const TextView d = base::unicode::strip(edited);
  const auto wordsO = whitespaceWords(o);
  const auto wordsD = whitespaceWords(d);
  if (wordsO.empty() || wordsD.empty()) return reject(HeuristicRejectReason::insertionOrDeletion);
  if (wordsO.size() > kMaxWordsPerSide || wordsD.size() > kMaxWordsPerSide) {
    return reject(HeuristicRejectReason::spanTooLong);
  }
  const Text so = strippedText(o);
  const Text sd = strippedText(d);
  if (so == sd) return reject(HeuristicRejectReason::punctuationOnly);
  if (base::unicode::to_lower(so) == base::unicode::to_lower(sd)) return reject(HeuristicRejectReason::caseOnly);
  for (const auto* side : {&wordsO, &wordsD}) {
    for (const TextView word : *side) {
      if (isNumericWord(word)) return reject(HeuristicRejectReason::numericToken);
      if (strippedText(word).size() < kShortestToken) return reject(HeuristicRejectReason::tokenTooShort);
    }
  }
  const std::string keyO = primaryPhoneticKey(so);
  const std::string keyD = primaryPhoneticKey(sd);
  const bool similar = (!keyO.empty() && keyO == keyD) || closeSpelling(so, sd);
  if (!similar) return reject(HeuristicRejectReason::notSimilar);

  const Text upperO = base::unicode::to_upper(o);
  const Text upperD = base::unicode::to_upper(d);
  for (const auto& entry : entries) {
    const Text misspelled = base::unicode::to_upper(entry->misspelledText);
    const Text correct = base::unicode::to_upper(entry->correctText);
    if (misspelled == upperO && correct == upperD) return reject(HeuristicRejectReason::alreadyInDictionary);
    if (misspelled == upperO) return reject(HeuristicRejectReason::triggerAlreadyMapped);
    if (correct == upperO && misspelled == upperD) return reject(HeuristicRejectReason::reverseOfExisting);
  }
  const Text upperSd = base::unicode::to_upper(sd);
  for (const auto& entry : entries) {
    const Text c = strippedText(entry->correctText);
    if (c.empty() || base::unicode::to_upper(c) == upperSd) continue;
    const std::string keyC = primaryPhoneticKey(c);
    if (!keyD.empty() && keyD == keyC && closeSpelling(sd, c)) return reject(HeuristicRejectReason::phoneticCollision);
  }
  return HeuristicVerdictAccept();
}

}  // namespace app
