#pragma once
// What the last token of a provider turn carries besides its text: the
// provider's authoritative transcript of the whole turn next to the words
// already streamed for it (so the turn reconcile can merge instead of
// appending again), and the proxy's timing of the turn's end.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/stt/assembly/delta_state.h"
#include "corvane/stt/assembly/text_delta_frame.h"
#include "corvane/stt/token_emitter.h"

namespace corvane::assembly {

// The records the base client's emitter attaches to a turn's last token.
using corvane::turn_frame_int;
using corvane::TurnEndLatency;
using corvane::TurnFinalMetadata;

// The turn's metadata for an end-of-turn frame, read after the frame's delta
// was derived. Empty unless `enabled` (turn replace on and a coarse-segment
// model). The revision is the in-turn rewrite flag, or a final whose words
// differ from the streamed words (case and punctuation count).
TurnFinalMetadata final_turn_metadata(const TextDeltaFrame& frame, bool enabled, const AssemblyDeltaState& state);

// The one INFO line of a finalized turn ("%s U3-Pro turn %s ended: ...").
void log_turn_end(std::string_view log_prefix, const TextDeltaFrame& frame, std::optional<std::int64_t> turn_order,
                  std::size_t word_count, const AssemblyDeltaState& state);

}  // namespace corvane::assembly
