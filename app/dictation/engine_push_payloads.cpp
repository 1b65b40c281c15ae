#include "app/dictation/engine_push_payloads.h"

#include <map>
#include <set>

#include "app/dictation/voice_edit_parsers.h"
#include "base/json.h"
#include "base/unicode.h"

namespace app {
namespace {

Text trimmedOr(const std::optional<Text>& preferred, const Text& fallback) {
  return Text(base::unicode::strip(preferred ? *preferred : fallback));
}

std::string firstWord(TextView phrase) {
  const TextView trimmed = base::unicode::strip(phrase);
  std::size_t end = 0;
  while (end < trimmed.size() && !base::unicode::is_whitespace(trimmed[end])) ++end;
  return toUtf8(base::unicode::to_lower(trimmed.substr(0, end)));
}

base::Json sortedList(const std::set<std::string>& values) {
  base::Json list = base::Json::array();
  for (const auto& value : values) list.push_back(value);
  return list;
}

}  // namespace

base::Json engineDictionaryEntry(const PersonalDictionaryEntry& entry, const DictionaryEnrichment* enrichment) {
  const Text spoken = trimmedOr(entry->misspelledTextCaseSensitive, entry->misspelledText);
  const Text written = trimmedOr(entry->correctTextCaseSensitive, entry->correctText);
  const bool casingOnly = spoken != written && base::unicode::to_lower(spoken) == base::unicode::to_lower(written);
  const bool acronym = written == base::unicode::to_upper(written) && written != base::unicode::to_lower(written);

  base::Json out = base::Json::object();
  out["misspelled"] = toUtf8(entry->misspelledText);
  out["correct"] = toUtf8(casingOnly ? written : entry->correctText);
  if (casingOnly) {
    out["preferred_display"] = toUtf8(written);
    out["sentence_start_display"] = toUtf8(written);
    out["casing_rule"] = acronym ? "uppercase" : "preserve";
    out["is_acronym"] = acronym;
    out["casing_only"] = true;
    return out;
  }
  if (enrichment && !(*enrichment)->preferredDisplay.empty()) {
    out["preferred_display"] = toUtf8((*enrichment)->preferredDisplay);
  } else if (entry->correctTextCaseSensitive) {
    out["preferred_display"] = toUtf8(*entry->correctTextCaseSensitive);
  }
  if (enrichment) {
    out["sentence_start_display"] = toUtf8((*enrichment)->sentenceStartDisplay);
    out["casing_rule"] = toUtf8((*enrichment)->casingRule);
    out["category"] = toUtf8((*enrichment)->category);
    out["is_acronym"] = (*enrichment)->isAcronym;
  }
  return out;
}

base::Json engineDictionaryEntries(const std::vector<PersonalDictionaryEntry>& entries,
                                   const std::vector<DictionaryEnrichment>& enrichments) {
  std::map<std::int64_t, const DictionaryEnrichment*> byEntry;
  for (const auto& enrichment : enrichments) byEntry[enrichment->entryId] = &enrichment;
  base::Json out = base::Json::array();
  for (const auto& entry : entries) {
    const auto found = byEntry.find(entry->id);
    out.push_back(engineDictionaryEntry(entry, found == byEntry.end() ? nullptr : found->second));
  }
  return out;
}

base::Json commandHintsPayload(const std::vector<std::string>& macroPhrases) {
  std::set<std::string> firstWords;
  std::set<std::string> starters;
  for (const auto& spec : parameterizedCommandSpecs()) {
    firstWords.insert(firstWord(spec.label));
    const std::string label = toUtf8(base::unicode::strip(spec.label));
    if (label.find(' ') != std::string::npos) starters.insert(label);
  }
  std::set<std::string> phrases;
  for (const auto& phrase : macroPhrases) {
    if (phrase.find(' ') != std::string::npos) phrases.insert(phrase);
  }
  base::Json payload = base::Json::object();
  payload["enabled"] = true;
  payload["first_words"] = sortedList(firstWords);
  payload["hold_ms"] = 0;
  if (!phrases.empty()) payload["phrases"] = sortedList(phrases);
  if (!starters.empty()) payload["starter_phrases"] = sortedList(starters);
  return payload;
}

}  // namespace app
