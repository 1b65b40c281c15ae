#pragma once
// The two text fields of a dictionary row edited in place: filled with the
// forms the user typed originally (the case-sensitive ones when there are),
// filled again only when the row enters editing (then the first field
// takes the keyboard) or shows another entry while it stays in editing;
// otherwise what the user typed is kept.
#include <cstdint>
#include <optional>

#include "app/store/records/dictionary_records.h"

namespace app {

// The fields a dictionary entry fills: the misspelled form and the correct
// form as typed.
Text dictionaryMisspelledField(const PersonalDictionaryEntry& entry);
Text dictionaryCorrectField(const PersonalDictionaryEntry& entry);

class DictionaryRowEditorModel {
 public:
  // What a show did to the fields.
  enum class Refill { kept, filled, filledWithFocus };

  // The row drawn with `row`, being edited or not.
  Refill show(const DictionaryRowView& row, bool editing);
  // The user's typing.
  void setMisspelled(Text text) { misspelled_ = std::move(text); }
  void setCorrect(Text text) { correct_ = std::move(text); }
  const Text& misspelled() const { return misspelled_; }
  const Text& correct() const { return correct_; }

 private:
  void fill(const PersonalDictionaryEntry& entry);

  bool shown_ = false;
  bool editing_ = false;
  std::optional<std::int64_t> entryId_;
  Text misspelled_;
  Text correct_;
};

}  // namespace app
