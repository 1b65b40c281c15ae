#pragma once
// Append-only deltas from whole-turn transcripts for the word-by-word
// streaming models: each frame publishes the characters of the turn's
// transcript past what was already published. A revision inside the
// published part is not detected; only growth beyond it is taken.
#include <optional>
#include <string>

#include "corvane/stt/assembly/delta_state.h"
#include "corvane/stt/assembly/text_delta_frame.h"

namespace corvane::assembly {

// The text to append (starting with one space), or none. Uses
// `turn_order`, `emitted_len` and `finalized_turn` of the state.
std::optional<std::u32string> handle_text_delta_streaming(const TextDeltaFrame& frame, AssemblyDeltaState& state);

}  // namespace corvane::assembly
