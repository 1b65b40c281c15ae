#pragma once
// The personal dictionary: its entries, their enrichment, vocabulary import
// and the dictionary screen.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/records/record.h"

namespace app {

// The failure of an enrichment request. No value equality.
struct DictionaryEnrichmentExceptionFields {
  static constexpr bool kValueEquality = false;
  Text message{};

  // "DictionaryEnrichmentException: <message>".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(DictionaryEnrichmentException, message);

// How one dictionary entry should be written.
struct DictionaryEnrichmentFields {
  std::int64_t entryId = 0;
  // The lower-case hex SHA-256 of the entry's content (enrichmentContent).
  Text contentHash{};
  // The spelling inside a sentence and at its start.
  Text preferredDisplay{};
  Text sentenceStartDisplay{};
  Text casingRule = U"preserve";
  Text category = U"common";
  bool isAcronym = false;
  // Stamped when the reply was read.
  TimePoint enrichedAt{};
};
APP_RECORD(DictionaryEnrichment, entryId, contentHash, preferredDisplay, sentenceStartDisplay, casingRule, category,
           isAcronym, enrichedAt);

// One entry of the user's dictionary.
struct PersonalDictionaryEntryFields {
  std::int64_t id = 0;
  Text misspelledText{};
  Text correctText{};
  std::optional<Text> misspelledTextCaseSensitive{};
  std::optional<Text> correctTextCaseSensitive{};
  std::optional<std::int64_t> occurrenceCount{};
  std::int64_t correctionCount = 0;
  std::optional<TimePoint> createdAt{};
  std::optional<TimePoint> updatedAt{};
  std::optional<bool> isSiteSpecific{};
  std::optional<bool> isUserSpecific{};
  std::optional<JsonMap> correctTextMetadata{};
};
APP_RECORD(PersonalDictionaryEntry, id, misspelledText, correctText, misspelledTextCaseSensitive,
           correctTextCaseSensitive, occurrenceCount, correctionCount, createdAt, updatedAt, isSiteSpecific,
           isUserSpecific, correctTextMetadata);

// The content an entry's enrichment is keyed by: the misspelled text, "|"
// and the correct text; when the two differ only in letter case and
// surrounding blanks, then also "|", the case-sensitive misspelled text,
// "|" and the case-sensitive correct text (empty when absent).
Text enrichmentContent(const PersonalDictionaryEntry& entry);
// The SHA-256 of that content in UTF-8, as 64 lower-case hex digits.
Text enrichmentContentHash(const PersonalDictionaryEntry& entry);

// The server's preview of a vocabulary file.
struct VocabularyImportPreviewFields {
  List<Text> words{};
  std::int64_t wordCount = 0;
  // Words already in the dictionary.
  List<Text> existingWords{};
  std::int64_t newWordCount = 0;
};
APP_RECORD(VocabularyImportPreview, words, wordCount, existingWords, newWordCount);

struct VocabularyImportResultFields {
  std::int64_t wordsRequested = 0;
  std::int64_t wordsImported = 0;
  std::int64_t mappingsCreated = 0;
  std::int64_t wordsSkippedExisting = 0;
  std::int64_t wordsSkippedNoMisspellings = 0;
  std::int64_t mappingsSkippedExisting = 0;
  List<Text> importedWords{};
};
APP_RECORD(VocabularyImportResult, wordsRequested, wordsImported, mappingsCreated, wordsSkippedExisting,
           wordsSkippedNoMisspellings, mappingsSkippedExisting, importedWords);

// One row of the dictionary screen.
struct DictionaryRowViewFields {
  PersonalDictionaryEntry entry{};
  Text misspelledDisplay{};
  Text correctDisplay{};
  bool isLearned = false;
  bool isSiteManaged = false;
  bool isImportedFromFile = false;
  List<Text> generatedMisspellings{};
  // The entries shown together in this row.
  List<std::int64_t> entryIds{};
};
APP_RECORD(DictionaryRowView, entry, misspelledDisplay, correctDisplay, isLearned, isSiteManaged, isImportedFromFile,
           generatedMisspellings, entryIds);

struct DictionaryScreenStateFields {
  Text personalSearchQuery{};
  Text practiceSearchQuery{};
  bool isAddingEntry = false;
  std::optional<std::int64_t> editingEntryId{};
  std::optional<std::int64_t> savingEntryId{};
};
APP_RECORD(DictionaryScreenState, personalSearchQuery, practiceSearchQuery, isAddingEntry, editingEntryId,
           savingEntryId);

}  // namespace app
