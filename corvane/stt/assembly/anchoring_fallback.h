#pragma once
// Finding the new words of a frame that has only the recogniser's revisable
// transcript (no append-only text), by content rather than by position:
// anchored on the tail of what was emitted, retried with model-formatted
// command triggers filtered out of both sides (the recogniser rewrites
// spoken "colon, new paragraph," into marks when it revises a turn, which
// breaks a word anchor), and finally by peeling a restated lead.
//
// Pure functions over the caller's state; nothing here is modified.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/stt/assembly/command_words.h"

namespace corvane::assembly {

// A candidate that can be neither anchored nor peeled against the turn's own
// streamed words releases nothing from this length on.
inline constexpr std::size_t REVISED_TURN_UNANCHORED_MAX_WORDS = 8;

// Model-formatted command triggers, normalised, duplicates removed, phrases
// with more words first so that matching is greedy ("open quote" before
// "quote").
std::vector<CommandPhrase> build_dedup_command_vocab(std::span<const std::u32string> spoken_phrases);

struct PhraseFreeWords {
  Words words;
  std::vector<std::size_t> indices;  // index of each kept word in the input
};

// The words outside every occurrence of a phrase, walking left to right and
// trying the phrases in their order at each position.
PhraseFreeWords strip_command_phrase_occurrences(std::span<const std::u32string> words,
                                                 std::span<const CommandPhrase> phrases);

// The anchor search repeated with the phrases filtered out of both sides,
// the cut mapped back onto the unfiltered candidate (so command words after
// the anchor are released) and a restated command run at the cut peeled.
// None when the filtered search finds nothing or has nothing to add.
std::optional<Words> emit_after_overlap_ignoring_commands(std::span<const std::u32string> candidate,
                                                          std::span<const std::u32string> recent,
                                                          std::span<const CommandPhrase> phrases);

// What the anchoring reads of the delta state.
struct AnchoringContext {
  std::span<const std::u32string> recent_tail;
  std::span<const std::u32string> emitted_turn_words;
  bool turn_revised = false;
  std::span<const CommandPhrase> dedup_phrases;
};

// The words of `candidate` to release. A revised turn anchors on its own
// streamed words; otherwise on the recent tail, and without an anchor a new
// turn peels only restated blocks, while an open turn first peels a head that
// repeats the tail's last words.
Words continuation_by_anchoring(std::span<const std::u32string> candidate, bool is_new_turn,
                                const AnchoringContext& context);

}  // namespace corvane::assembly
