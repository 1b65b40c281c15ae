#pragma once
// The end-of-turn merge of the recogniser's final transcript into the words
// streamed during the turn.
//
// The final is decoded again from the whole turn's audio: it fixes real
// streaming errors, but long turns also bring stitching defects of its own
// (a phrase repeated back to back, a word split around an invented period,
// a lost prefix or space, a dropped clause). So the two word lists are
// aligned by their word keys and each edit is taken from whichever side is
// plausible; every decision is counted in the result's statistics, which
// hold counts only, never dictated text, so they may be logged.
//
// Pure: nothing here logs or keeps state between calls. Runs on the engine's
// event loop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/records/models.h"

namespace corvane {

// The canonical key of the voice command a word run spells, absent when the
// run is no command. An empty function recognises no command. The engine
// passes its command registry's canonical_command_key.
using RunCanonicalizer = std::function<std::optional<std::u32string>(const std::vector<std::u32string>&)>;

// The counts of one merge. Word counts unless named otherwise.
struct TurnMergeStats {
  std::int64_t streamed_words = 0;
  std::int64_t final_words = 0;
  std::int64_t merged_words = 0;
  std::int64_t inserts_accepted = 0;
  std::int64_t inserts_rejected_echo = 0;
  std::int64_t inserts_rejected_superseded = 0;
  std::int64_t inserts_rejected_number = 0;
  std::int64_t deletes_accepted = 0;
  std::int64_t deletes_accepted_retracted = 0;
  std::int64_t deletes_rejected = 0;
  std::int64_t replaces_took_final = 0;     // substitutions
  std::int64_t replaces_kept_streamed = 0;  // substitutions
  std::int64_t final_words_unglued = 0;     // final tokens split in two

  // What the reconcile changed on screen: accepted inserts and deletes plus
  // the substitutions that took the final.
  std::int64_t accepted_edits() const {
    return inserts_accepted + deletes_accepted + deletes_accepted_retracted + replaces_took_final;
  }
  // "streamed=3 final=2 merged=2 ins_ok=0 ..." on one line.
  std::string as_log_fields() const;

  bool operator==(const TurnMergeStats&) const = default;
};

struct TurnMergeResult {
  std::u32string text;  // the merged words joined by single spaces
  TurnMergeStats stats;
};

struct TurnMergeInputs {
  // Positions among the streamed words that every later partial withdrew;
  // positions outside the streamed words are never looked at.
  std::set<std::int64_t> retracted_streamed_indices = {};
  // (anchor key, word key, successor key) of words the partials replaced.
  std::set<SupersededPartialWord> superseded_partial_words = {};
  RunCanonicalizer canonicalize_run = {};
};

// `streamed_text` absent counts as empty. Nothing throws for any text; a
// canonicaliser's own exception reaches the caller.
TurnMergeResult merge_turn_transcripts(const std::optional<std::u32string>& streamed_text,
                                       std::u32string_view final_text, const TurnMergeInputs& inputs = {});

// True when the merged text differs from the streamed words in more than
// casing, punctuation or accents.
bool merge_changed_words(const std::optional<std::u32string>& streamed_text, const TurnMergeResult& merge);

}  // namespace corvane
