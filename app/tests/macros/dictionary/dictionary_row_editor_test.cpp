// The forms a dictionary row's in-place editor is filled with.
#include "app/macros/dictionary/dictionary_row_editor.h"

#include <gtest/gtest.h>

namespace app {
namespace {

PersonalDictionaryEntry entryOf(Text misspelled, Text correct, std::optional<Text> misspelledAsTyped = {},
                                std::optional<Text> correctAsTyped = {}) {
  PersonalDictionaryEntryFields entry;
  entry.id = 1;
  entry.misspelledText = std::move(misspelled);
  entry.correctText = std::move(correct);
  entry.misspelledTextCaseSensitive = std::move(misspelledAsTyped);
  entry.correctTextCaseSensitive = std::move(correctAsTyped);
  return PersonalDictionaryEntry(std::move(entry));
}

TEST(DictionaryRowEditor, TheFieldsTakeTheFormsAsTypedWhenThereAreAny) {
  const PersonalDictionaryEntry plain = entryOf(U"metforman", U"metformin");
  EXPECT_EQ(dictionaryMisspelledField(plain), U"metforman");
  EXPECT_EQ(dictionaryCorrectField(plain), U"metformin");
  const PersonalDictionaryEntry typed = entryOf(U"ecg", U"ecg", U"EKG", U"ECG");
  EXPECT_EQ(dictionaryMisspelledField(typed), U"EKG");
  EXPECT_EQ(dictionaryCorrectField(typed), U"ECG");
}

}  // namespace
}  // namespace app
