/*
 * Checks the JSON the app builds for the engine from the personal dictionary and from the command
 * phrases. Dictionary entries are joined with their enrichments by entry id, and a field without a
 * value is left out instead of being sent as null.
 */
#include "app/dictation/engine_push_payloads.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace app {
namespace {

using base::Json;

// Leaves the cased form of the misspelled side unset, so the display form in the payload can come
// from the cased correct text or an enrichment.
PersonalDictionaryEntry entry(std::int64_t id, Text misspelled, Text correct,
                              std::optional<Text> correctCased = std::nullopt) {
  return PersonalDictionaryEntry({.id = id,
                                  .misspelledText = std::move(misspelled),
                                  .correctText = std::move(correct),
                                  .misspelledTextCaseSensitive = std::nullopt,
                                  .correctTextCaseSensitive = std::move(correctCased)});
}

TEST(EnginePushPayloadsTest, DictionaryEntries) {
  // Two enrichments carry entry id 4, and the later one in the list wins: the result shows
  // "Metoprolol", not "old".
  const DictionaryEnrichment older({.entryId = 4, .preferredDisplay = U"old"});
  const DictionaryEnrichment metoprolol({.entryId = 4,
                                         .contentHash = {},
                                         .preferredDisplay = U"Metoprolol",
                                         .sentenceStartDisplay = U"Metoprolol",
                                         .casingRule = U"preserve",
                                         .category = U"medication",
                                         .isAcronym = false});
  // Entry 1 has a cased form of its own, "DVT", which takes precedence over an enrichment.
  const DictionaryEnrichment ignored({.entryId = 1, .preferredDisplay = U"never used"});
  // Entries 1 and 2 differ from their correction in case alone, hence "casing_only"; all capitals
  // give "uppercase" and an acronym, a mixed form gives "preserve". Entry 3 has neither a cased
  // form nor an enrichment and keeps two fields. Entry 5 changes the word itself, so it gets a
  // preferred display without a casing rule, and the trailing space of "pt " survives.
  const std::vector<PersonalDictionaryEntry> entries{
      entry(1, U"dvt", U"dvt", U"DVT"),
      entry(2, U"iphone", U"iphone", U"iPhone"),
      entry(3, U"3", U"3"),
      entry(4, U"metropolol", U"metoprolol"),
      entry(5, U"pt ", U"patient", U"Patient"),
  };
  const Json mapped = engineDictionaryEntries(entries, {older, metoprolol, ignored});
  EXPECT_EQ(mapped, Json::parse(R"([
    {"misspelled": "dvt", "correct": "DVT", "preferred_display": "DVT", "sentence_start_display": "DVT",
     "casing_rule": "uppercase", "is_acronym": true, "casing_only": true},
    {"misspelled": "iphone", "correct": "iPhone", "preferred_display": "iPhone", "sentence_start_display": "iPhone",
     "casing_rule": "preserve", "is_acronym": false, "casing_only": true},
    {"misspelled": "3", "correct": "3"},
    {"misspelled": "metropolol", "correct": "metoprolol", "preferred_display": "Metoprolol",
     "sentence_start_display": "Metoprolol", "casing_rule": "preserve", "category": "medication", "is_acronym": false},
    {"misspelled": "pt ", "correct": "patient", "preferred_display": "Patient"}
  ])"));
}

TEST(EnginePushPayloadsTest, CommandHints) {
  // The repeated phrase is sent once, the phrases are sorted, and "sig" is left out.
  EXPECT_EQ(commandHintsPayload({"insert normal exam", "sig", "insert normal exam", "assessment and plan"}),
            Json::parse(R"({"enabled": true, "first_words": ["capitalize", "copy", "delete", "go", "select"],
                            "hold_ms": 0, "phrases": ["assessment and plan", "insert normal exam"],
                            "starter_phrases": ["copy from", "go to", "select that"]})"));
  // With no phrase left the key is absent, not an empty list.
  EXPECT_FALSE(commandHintsPayload({"sig"}).contains("phrases"));
}

}  // namespace
}  // namespace app
