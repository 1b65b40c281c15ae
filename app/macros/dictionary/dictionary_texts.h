#pragma once
// The dictionary screens' composed texts: counts, the import summary and
// notice, the group confirmation and the shared-spelling hint.
#include <cstdint>
#include <string>

#include "app/store/records/dictionary_records.h"
#include "app/store/records/failure.h"

namespace app {

// "1 entry", "3 entries".
std::string dictionaryEntryCount(std::int64_t rows);
// "7 new of 10 total terms", then, on a line of its own when some exist,
// "3 already in your dictionary and will be skipped.".
std::string vocabularyImportSummary(const VocabularyImportPreview& preview);
// "1 term added", "7 terms added".
std::string vocabularyImportedMessage(std::int64_t wordsImported);
// Whether a previewed word is new: its lower-case form is not among the
// lower-case existing words.
bool isNewVocabularyWord(const VocabularyImportPreview& preview, TextView word);
// "Delete CT and its 2 generated spellings?" (imported) or "Delete CT and
// its 1 spelling?".
std::string deleteGroupText(const DictionaryRowView& row);
// The spelling dialog's hint for the other spellings; "" when none.
std::string sharedSpellingHint(std::int64_t otherSpellings);
// The page's error view for a failed load, by the failure's kind (none:
// "Failed to load dictionary").
std::string dictionaryLoadErrorText(const Failure* failure);

}  // namespace app
