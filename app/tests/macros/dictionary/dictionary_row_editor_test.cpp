// A dictionary row's in-place editor: the forms it is filled with, and when
// a redraw fills it again or keeps what the user typed.
#include "app/macros/dictionary/dictionary_row_editor.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Refill = DictionaryRowEditorModel::Refill;

DictionaryRowView rowOf(std::int64_t id, Text misspelled, Text correct, std::optional<Text> misspelledAsTyped = {},
                        std::optional<Text> correctAsTyped = {}) {
  PersonalDictionaryEntryFields entry;
  entry.id = id;
  entry.misspelledText = std::move(misspelled);
  entry.correctText = std::move(correct);
  entry.misspelledTextCaseSensitive = std::move(misspelledAsTyped);
  entry.correctTextCaseSensitive = std::move(correctAsTyped);
  DictionaryRowViewFields row;
  row.entry = PersonalDictionaryEntry(std::move(entry));
  return DictionaryRowView(std::move(row));
}

TEST(DictionaryRowEditor, TheFieldsTakeTheFormsAsTypedWhenThereAreAny) {
  DictionaryRowEditorModel plain;
  EXPECT_EQ(plain.show(rowOf(1, U"metforman", U"metformin"), true), Refill::filled);
  EXPECT_EQ(plain.misspelled(), U"metforman");
  EXPECT_EQ(plain.correct(), U"metformin");
  DictionaryRowEditorModel typed;
  typed.show(rowOf(2, U"ecg", U"ecg", U"EKG", U"ECG"), true);
  EXPECT_EQ(typed.misspelled(), U"EKG");
  EXPECT_EQ(typed.correct(), U"ECG");
}

TEST(DictionaryRowEditor, ARedrawKeepsTheTypingUnlessEditingBeginsOrTheEntryChanges) {
  DictionaryRowEditorModel editor;
  EXPECT_EQ(editor.show(rowOf(1, U"a", U"b"), false), Refill::kept);
  EXPECT_EQ(editor.misspelled(), U"");
  // Entering editing fills the fields and moves the focus.
  EXPECT_EQ(editor.show(rowOf(1, U"a", U"b"), true), Refill::filledWithFocus);
  editor.setMisspelled(U"typed");
  EXPECT_EQ(editor.show(rowOf(1, U"a", U"b"), true), Refill::kept);
  EXPECT_EQ(editor.misspelled(), U"typed");
  // Another entry in the same editing row: filled, the focus stays.
  EXPECT_EQ(editor.show(rowOf(2, U"c", U"d"), true), Refill::filled);
  EXPECT_EQ(editor.misspelled(), U"c");
  EXPECT_EQ(editor.show(rowOf(2, U"c", U"d"), false), Refill::kept);
  EXPECT_EQ(editor.misspelled(), U"c");
}

}  // namespace
}  // namespace app
