#pragma once
// The two text fields of a dictionary row edited in place are filled with
// the forms the user typed originally (the case-sensitive ones when there
// are); the page keeps what the user types while the row stays in editing.
#include "app/store/records/dictionary_records.h"

namespace app {

// The fields a dictionary entry fills: the misspelled form and the correct
// form as typed.
Text dictionaryMisspelledField(const PersonalDictionaryEntry& entry);
Text dictionaryCorrectField(const PersonalDictionaryEntry& entry);

}  // namespace app
