#pragma once
// What the pre-inject model is told besides the commit's text, in the
// forms that go on the wire: the personal dictionary's preferred casings,
// one per whole term keyed by its case folding, and the caret reading.
// The standalone hop and the sync-slice payload both use these, so the two
// paths cannot disagree. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "corvane/records/injection_context.h"

namespace corvane {

struct PreferredWordCasing {
  std::u32string mid_sentence;
  std::u32string sentence_start;
  bool is_acronym;

  bool operator==(const PreferredWordCasing&) const = default;
};

// One personal-dictionary entry as the formatter lists it.
struct DictionaryDisplayEntry {
  std::u32string raw_replacement;
  std::optional<std::u32string> preferred_display;
  std::optional<std::u32string> sentence_start_display;
  bool is_acronym = false;
};

// Casefolded term -> casing, in the order each key was first added.
using PreferredCasingMap = std::vector<std::pair<std::u32string, PreferredWordCasing>>;

// At least two letters or numeric characters: a shorter entry would recase
// every article in the note.
bool is_recasable_dictionary_term(std::u32string_view term);
// One value per distinct casefolded term; on a collision the first entry
// stays unless the later one is an acronym and the first is not (the key
// keeps its first position).
PreferredCasingMap build_preferred_word_casing(const std::vector<DictionaryDisplayEntry>& entries);
// Absent for an absent or empty map.
std::optional<base::Json> serialize_preferred_casing(const std::optional<PreferredCasingMap>& preferred);
// The four texts of the context; absent when there is none, or when it is
// empty and was never read ("none").
std::optional<base::Json> serialize_document_context(const std::optional<InjectionContext>& context);

}  // namespace corvane
