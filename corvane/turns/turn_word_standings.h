#pragma once
// Per-turn memory of what the recogniser's own partials said about words,
// for the end-of-turn reconcile.
//
// StreamedWordStandings: for every word streamed in the turn, whether later
// partials still carried it. An early mis-decode ("Leave" for
// "Levothyroxine") is typed before the next partial withdraws it; its
// retracted position lets the merge drop it when the final lacks it too,
// instead of keeping it as a phantom.
//
// SupersededPartialWords: words never streamed that one partial replaced with
// another (a number decoded early and re-decoded), keyed by the word before
// them and naming the replacing word, so the merge can tell the discarded
// decode when the final re-inserts it.
//
// Inputs are comparison keys the caller already normalised; keys compare for
// equality only. One object per recognition client, used from its frame
// handling only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corvane/records/models.h"

namespace corvane {

// The slack, in words, below which a partial no longer speaks for the turn.
inline constexpr std::size_t PARTIAL_COLLAPSE_SLACK_WORDS = 8;
// The anchor of a partial's first word.
inline constexpr std::u32string_view TURN_OPENER_ANCHOR = U"";

// The partial has fallen more than the slack below the reference count.
bool is_collapsed_partial(std::size_t partial_words, std::size_t reference_words);

enum class WordStanding { ELIGIBLE, CONFIRMED, RETRACTED, EXEMPT };

class StreamedWordStandings {
 public:
  void reset();
  std::size_t size() const { return words_norm_.size(); }

  // Records one frame's released words. A word is exempt when its key is
  // empty, its offset (within this call) is in `exempt_offsets`, or the
  // frame's own transcript does not contain it anywhere.
  void extend(std::span<const std::u32string> words_norm, std::span<const std::u32string> dez_words_norm,
              const std::set<std::size_t>& exempt_offsets = {});
  // A later partial judges every word that is neither exempt nor confirmed:
  // carried at its aligned place it is confirmed for good, else retracted.
  // Empty and collapsed partials are ignored.
  void judge(std::span<const std::u32string> dez_words_norm);
  std::set<std::int64_t> retracted_indices() const;
  WordStanding standing(std::size_t index) const { return standings_.at(index); }

 private:
  std::vector<bool> matched_indices(std::span<const std::u32string> partial) const;

  std::vector<std::u32string> words_norm_;
  std::vector<WordStanding> standings_;
};

class SupersededPartialWords {
 public:
  void reset();
  // Compares a partial with the previous reference: records the words it
  // replaced, then drops the records it contradicts; it then becomes the
  // reference. Empty and collapsed partials are ignored.
  void observe(std::span<const std::u32string> dez_words_norm);
  std::set<SupersededPartialWord> superseded() const;

 private:
  using AnchoredWord = std::pair<std::u32string, std::u32string>;
  std::map<AnchoredWord, std::u32string> words_replaced_since_previous(std::span<const std::u32string> partial) const;

  std::vector<std::u32string> previous_norm_;
  std::map<AnchoredWord, std::u32string> successor_by_word_;
};

// The key before the word at `index`, or the turn opener's anchor.
std::u32string anchor_of(std::span<const std::u32string> words_norm, std::size_t index);

}  // namespace corvane
