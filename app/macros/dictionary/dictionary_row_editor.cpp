#include "app/macros/dictionary/dictionary_row_editor.h"

namespace app {

Text dictionaryMisspelledField(const PersonalDictionaryEntry& entry) {
  return entry->misspelledTextCaseSensitive.value_or(entry->misspelledText);
}

Text dictionaryCorrectField(const PersonalDictionaryEntry& entry) {
  return entry->correctTextCaseSensitive.value_or(entry->correctText);
}

void DictionaryRowEditorModel::fill(const PersonalDictionaryEntry& entry) {
  misspelled_ = dictionaryMisspelledField(entry);
  correct_ = dictionaryCorrectField(entry);
}

DictionaryRowEditorModel::Refill DictionaryRowEditorModel::show(const DictionaryRowView& row, bool editing) {
  const PersonalDictionaryEntry& entry = row->entry;
  const bool first = !shown_;
  const bool wasEditing = editing_;
  const std::optional<std::int64_t> previousId = entryId_;
  shown_ = true;
  editing_ = editing;
  entryId_ = entry->id;
  if (!editing) return Refill::kept;
  if (first) {
    fill(entry);
    return Refill::filled;
  }
  if (!wasEditing) {
    fill(entry);
    return Refill::filledWithFocus;
  }
  if (previousId != entry->id) {
    fill(entry);
    return Refill::filled;
  }
  return Refill::kept;
}

}  // namespace app
