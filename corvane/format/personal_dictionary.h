#pragma once
// The user's personal dictionary: forms in which the recogniser writes the
// user's terms (the triggers), each with the correct text and the casing it
// is shown in.
//
// Every entry is matched against the unchanged input, overlapping matches
// are resolved once and the chosen replacements are applied together, so no
// entry's output is ever matched again ("DIH" -> "Dad Island Hospital CT"
// does not set off "CT" -> "CT scan" in the same text).
//
// A compiled dictionary never changes; an update compiles a new one and the
// owner swaps it in whole. Entries are found through an index of their first
// word (and, for short all-letter triggers, of their first two spelled-out
// letters), so the cost of a chunk follows the chunk and its hits, not the
// size of the dictionary.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "base/regex.h"

namespace corvane {

// The longest trigger that also matches spelled out ("S. I. H", "S-I-H").
inline constexpr std::size_t SPELLED_OUT_MAX_LEN = 6;

// One compiled entry.
struct PersonalDictEntry {
  base::Regex pattern;
  // The correct text in lower case, where the casing heuristic starts from.
  std::u32string replacement;
  // The correct text as received, trimmed.
  std::u32string raw_replacement;
  std::optional<std::u32string> preferred;
  std::optional<std::u32string> sentence_start;
  bool is_acronym = false;
  // The correct text as written is the exact output at every position.
  bool is_casing_only = false;
};

// How a dictionary term must be cased, for a later recasing pass.
struct PersonalDictDisplayEntry {
  std::u32string raw_replacement;
  std::optional<std::u32string> preferred;
  std::optional<std::u32string> sentence_start;
  bool is_acronym = false;
  bool operator==(const PersonalDictDisplayEntry&) const = default;
};

// A case-insensitive pattern that matches `trigger` literally between word
// boundaries (letters, digits and the underscore of any script are word
// characters); a trigger of 2 to SPELLED_OUT_MAX_LEN letters also matches
// spelled out, its letters parted by runs of dots, white space or hyphens.
base::Regex build_trigger_pattern(std::u32string_view trigger);

// The text that replaces `matched`, a match of `entry`'s pattern: the
// casing-only text as stored, the preferred form (its sentence-start form or
// a capital when the match starts with one and the form does not), or the
// correct text cased after the match.
std::u32string dict_replacement(std::u32string_view matched, const PersonalDictEntry& entry);

class PersonalDictionary {
 public:
  // An empty dictionary.
  PersonalDictionary();

  // Compiles a list of entry maps (`misspelled`, `correct`, the optional
  // `preferred_display`, `sentence_start_display`, `is_acronym`,
  // `casing_only`); anything but a list gives an empty dictionary. Entries
  // with a blank trigger or correct text are skipped. Throws
  // std::invalid_argument when an entry is not a map or one of its text
  // fields holds something other than text; nothing is compiled then.
  static std::shared_ptr<const PersonalDictionary> compile(const base::Json& entries);

  // The list it was compiled from (an empty list for an empty dictionary).
  const base::Json& source() const { return source_; }
  const std::vector<PersonalDictEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // Entries with a preferred display form.
  std::size_t enriched_count() const;

  // Every entry applied to `text` in one pass; matches without a letter
  // change nothing.
  std::u32string apply(std::u32string_view text) const;
  // Whether some entry's pattern occurs anywhere in `word`, letters or not.
  bool would_match(std::u32string_view word) const;
  std::vector<PersonalDictDisplayEntry> display_entries() const;

 private:
  // The entries that may match at each position, by entry and position.
  struct Probe {
    std::uint32_t entry;
    std::size_t position;
  };
  std::vector<Probe> probes(std::u32string_view text) const;
  // Each entry's matches, left to right without overlap, as its own scan of
  // `text` would find them; `on_match` returns false to stop.
  template <class OnMatch>
  void for_each_match(std::u32string_view text, OnMatch&& on_match) const;

  base::Json source_;
  std::vector<PersonalDictEntry> entries_;
  // Folded first word of the trigger -> entries, ascending.
  std::unordered_map<std::u32string, std::vector<std::uint32_t>> by_first_word_;
  // Folded first two letters of a spelled-out trigger -> entries, ascending.
  std::unordered_map<std::u32string, std::vector<std::uint32_t>> by_spelled_start_;
  // Triggers that begin with no word character: scanned in full.
  std::vector<std::uint32_t> unindexed_;
  // Per entry, the trigger's length and, for a spelled-out trigger, its
  // number of letters: how far past a probed position a match can look.
  struct Reach {
    std::size_t length;
    std::size_t spelled_letters;
  };
  std::vector<Reach> reach_;
  std::size_t match_limit(std::uint32_t entry, std::u32string_view text, std::size_t position) const;
};

}  // namespace corvane
