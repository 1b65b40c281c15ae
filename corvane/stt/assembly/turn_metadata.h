#pragma once
// What the last token of a provider turn carries besides its text: the
// provider's authoritative transcript of the whole turn next to the words
// already streamed for it (so the turn reconcile can merge instead of
// appending again), and the proxy's timing of the turn's end.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/records/models.h"
#include "corvane/records/stream_spellcheck.h"
#include "corvane/stt/assembly/delta_state.h"
#include "corvane/stt/assembly/text_delta_frame.h"

namespace corvane::assembly {

// Immutable once built. The default is the empty metadata, which asks for no
// reconcile.
struct TurnFinalMetadata {
  std::optional<std::u32string> turn_text = {};
  bool turn_revised = false;
  std::optional<std::u32string> streamed_turn_text = {};
  std::set<std::int64_t> retracted_streamed_word_indices = {};
  std::set<SupersededPartialWord> superseded_partial_words = {};
  std::optional<ProxySpellcheck> upstream_spellcheck = {};

  static TurnFinalMetadata none() { return {}; }
  // Copies every field into the token fields of the same names.
  void apply_to(SttToken& token) const;

  bool operator==(const TurnFinalMetadata&) const = default;
};

// The proxy's turn-end timing; every field absent on partial frames and from
// proxies that do not send it.
struct TurnEndLatency {
  std::optional<std::int64_t> force_to_eot_ms = {};
  std::optional<std::string> force_reason = {};
  std::optional<std::int64_t> turn_open_ms = {};
  std::optional<std::int64_t> request_to_report_ms = {};
  std::optional<std::int64_t> report_to_force_ms = {};
  std::optional<std::int64_t> head_warmup_held_words = {};

  static TurnEndLatency none() { return {}; }
  // Top-level fields of an end-of-turn frame, each read leniently.
  static TurnEndLatency from_event(const base::Json& frame);
  void apply_to(SttToken& token) const;

  bool operator==(const TurnEndLatency&) const = default;
};

// Null and booleans are absent; an integer stays, a real is truncated toward
// zero, a text holding a decimal integer (blanks around it allowed) is
// parsed; anything else is absent. Nothing is clamped.
std::optional<std::int64_t> optional_int(const base::Json& value);

// The timing object's "word_lag_kind" when it is a text (any text), else "".
std::string word_lag_kind_of(const base::Json& server_timing);

// The turn's metadata for an end-of-turn frame, read after the frame's delta
// was derived. Empty unless `enabled` (turn replace on and a coarse-segment
// model). The revision is the in-turn rewrite flag, or a final whose words
// differ from the streamed words (case and punctuation count).
TurnFinalMetadata final_turn_metadata(const TextDeltaFrame& frame, bool enabled, const AssemblyDeltaState& state);

// The one INFO line of a finalized turn ("%s U3-Pro turn %s ended: ...").
void log_turn_end(std::string_view log_prefix, const TextDeltaFrame& frame, std::optional<std::int64_t> turn_order,
                  std::size_t word_count, const AssemblyDeltaState& state);

}  // namespace corvane::assembly
