#pragma once
// Append-only deltas for the coarse-segment model family, whose frames
// restate the whole turn and re-decode earlier words on every partial. The
// proxy's "final_text" holds the turn's words in append-only form, so a
// positional cursor over it releases exactly the new words; frames without
// it (older proxies, or text de-duplication on) are anchored by content.
// Open turns withhold command phrases still being spoken, glued sentence
// fragments and, without append-only text, the last (volatile) word.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/stt/assembly/delta_state.h"
#include "corvane/stt/assembly/text_delta_frame.h"
#include "corvane/stt/assembly/word_tables.h"

namespace corvane::assembly {

// Words withheld at the end of an open turn that has no append-only text.
inline constexpr std::size_t U3PRO_PARTIAL_HOLDBACK_WORDS = 1;

// Exact, case-sensitive membership of the coarse-segment model family.
bool is_u3pro_family_model(std::string_view model);

struct U3ProSettings {
  bool debug_partials = false;
  bool turn_replace_enabled = false;
  bool text_dedup_enabled = false;
};

// What the derivation writes into its log lines.
struct DeltaLogContext {
  std::string_view log_prefix = "V STT";
  std::string_view session_id = {};
};

// The frame's source words: "text" with de-duplication on, else
// "final_text" when the key is present (null reads as ""), else "text".
std::u32string u3pro_source_text(const TextDeltaFrame& frame, const U3ProSettings& settings);

// The released words, still a prefix of the authoritative words when both
// are compared in their comparison form.
bool streamed_words_still_prefix(std::span<const std::u32string> emitted,
                                 std::span<const std::u32string> authoritative);

// One frame: one space followed by the new words joined with single
// spaces, or none when nothing is released.
std::optional<std::u32string> handle_text_delta_u3pro(const TextDeltaFrame& frame, const U3ProSettings& settings,
                                                       const AssemblyWordTables& tables, AssemblyDeltaState& state,
                                                       const DeltaLogContext& log);

// The stop-time flush for a turn whose end-of-turn frame never came: the
// synthetic end-of-turn frame to hand to the base client's text-delta
// emission ("text", "turn_order", "end_of_turn", and "final_text" when the
// connection saw append-only text), or none when there is nothing to flush
// (another model family, no stored transcript, its turn already finalized).
std::optional<base::Json> holdback_flush_frame(bool u3pro_model, const AssemblyDeltaState& state,
                                               const DeltaLogContext& log);

}  // namespace corvane::assembly
