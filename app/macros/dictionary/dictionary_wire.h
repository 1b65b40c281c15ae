#pragma once
// The dictionary's JSON forms: entries as the backend sends them and as the
// app writes them back, the create and update body, and the two vocabulary
// replies. A reader throws DictionaryReplyError for a value of the wrong
// kind, so that the whole call fails, not just the field.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/store/records/dictionary_records.h"
#include "base/json.h"

namespace app {

class DictionaryReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

PersonalDictionaryEntry readDictionaryEntry(const base::Json& json);
// The entry as its wire object, keys in the backend's order: "id",
// "misspelled_text", "correct_text", "occurrence_count", "correction_count",
// "created_at", "updated_at", "is_site_specific", "is_user_specific",
// "misspelled_text_case_sensitive", "correct_text_case_sensitive",
// "correct_text_metadata"; times as ISO-8601 text, absent values as null.
base::Json dictionaryEntryJson(const PersonalDictionaryEntry& entry);
// The reply of the list call: {"entries": [...]}, in reply order.
std::vector<PersonalDictionaryEntry> readDictionaryList(const base::Json& json);

// The body of create and update: exactly "misspelled_text", "correct_text"
// and "correct_text_metadata" (null when none is given).
std::string dictionaryEntryRequestBody(TextView correctText, TextView misspelledText,
                                       const std::optional<JsonMap>& metadata);

VocabularyImportPreview readVocabularyImportPreview(const base::Json& json);
VocabularyImportResult readVocabularyImportResult(const base::Json& json);

// A reply body as JSON; an empty or unreadable body throws.
base::Json parseDictionaryReply(const std::string& body, std::string_view what);

}  // namespace app
