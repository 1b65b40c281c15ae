/*
 * Picks each field's text by falling back to the plain form when no case-sensitive one is stored.
 */
#include "app/macros/dictionary/dictionary_row_editor.h"

namespace app {

Text dictionaryMisspelledField(const PersonalDictionaryEntry& entry) {
  return entry->misspelledTextCaseSensitive.value_or(entry->misspelledText);
}

Text dictionaryCorrectField(const PersonalDictionaryEntry& entry) {
  return entry->correctTextCaseSensitive.value_or(entry->correctText);
}

}  // namespace app
