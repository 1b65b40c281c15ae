#pragma once
// Turns the proxy's transcript frames into SttTokens for the engine, and
// tells the replay buffer which audio a frame confirmed.
//
// A frame that maps its audio frontier onto the capture clock confirms the
// chunks ending at or before it; audio sent after the frontier stays for a
// replay, because the provider has not answered for it yet. A frame without
// a mapped frontier confirms everything held. Tokens carry the session id
// and the socket's connection index. Every token of an end-of-turn frame
// carries the proxy's spellcheck verdict on the final; the last one also the
// turn's metadata and timing. A failing token callback loses that token
// only. Loop thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/audio/audio_clock_map.h"
#include "corvane/records/models.h"
#include "corvane/stt/replay_buffer.h"

namespace corvane {

struct SttTokenContext {
  std::string session_id;
  std::int64_t connection = 0;
};

// What rides on the last token of a provider turn. Empty for providers
// without turn semantics; the proxy's spellcheck verdict on the final is
// filled in by the emitter.
struct TurnFinalMetadata {
  std::optional<std::u32string> turn_text = std::nullopt;
  bool turn_revised = false;
  std::optional<std::u32string> streamed_turn_text = std::nullopt;
  std::set<std::int64_t> retracted_streamed_word_indices = {};
  std::set<SupersededPartialWord> superseded_partial_words = {};
  std::optional<ProxySpellcheck> upstream_spellcheck = std::nullopt;

  // The empty metadata, which asks for no reconcile.
  static TurnFinalMetadata none() { return {}; }
  // Copies every field into the token fields of the same names.
  void apply_to(SttToken& token) const;

  bool operator==(const TurnFinalMetadata&) const = default;
};

// The proxy's timing of one turn, from an end-of-turn frame.
struct TurnEndLatency {
  std::optional<std::int64_t> force_to_eot_ms = std::nullopt;
  std::optional<std::string> force_reason = std::nullopt;
  std::optional<std::int64_t> turn_open_ms = std::nullopt;
  std::optional<std::int64_t> request_to_report_ms = std::nullopt;
  std::optional<std::int64_t> report_to_force_ms = std::nullopt;
  std::optional<std::int64_t> head_warmup_held_words = std::nullopt;
  bool operator==(const TurnEndLatency&) const = default;

  static TurnEndLatency none() { return {}; }
  // Top-level fields of an end-of-turn frame, the integers read with
  // turn_frame_int; force_reason only when it is non-empty text.
  static TurnEndLatency from_event(const base::Json& frame);
  void apply_to(SttToken& token) const;
};

// Null and booleans are absent; an integer stays, a real is truncated toward
// zero, a text holding a decimal integer (blanks around it allowed) is
// parsed; anything else is absent. Nothing is clamped.
std::optional<std::int64_t> turn_frame_int(const base::Json& value);

// What the provider makes of one text_delta frame: the texts to emit, in
// order (none empty), whether the frame ends the provider turn and, when it
// does, the turn's metadata.
struct TextDeltaReading {
  std::vector<std::u32string> segments;
  bool end_of_turn = false;
  TurnFinalMetadata final_metadata = {};
};

// The append-style reading: the frame's "text", never an end of turn.
TextDeltaReading read_appended_text_delta(const base::Json& frame);

// The frame's positions on the capture clock, or none when the frame has
// neither turn_audio_ms nor force_audio_ms, or neither maps.
std::optional<TurnAudioClock> frame_turn_audio_clock(const base::Json& frame, const audio::AudioClockMap& map);

class SttTokenEmitter {
 public:
  using TokenCallback = std::function<void(const SttToken&)>;
  // `clock`: monotonic seconds.
  SttTokenEmitter(TokenCallback on_token, std::function<double()> clock);

  std::int64_t token_count() const { return token_count_; }
  double last_token_ts() const { return last_token_ts_; }
  void reset();
  void set_on_token(TokenCallback on_token) { on_token_ = std::move(on_token); }

  // One accepted text_delta frame.
  void on_text_delta(const base::Json& frame, const TextDeltaReading& reading, const audio::AudioClockMap& map,
                     SttReplayBuffer& replay, const SttTokenContext& context);

 private:
  void emit(std::u32string text, bool is_final, std::optional<std::int64_t> turn_order,
            const std::optional<TurnAudioClock>& turn_audio, const TurnFinalMetadata& meta,
            const TurnEndLatency& latency, const SttTokenContext& context);

  TokenCallback on_token_;
  std::function<double()> clock_;
  std::int64_t token_count_ = 0;
  double last_token_ts_ = 0.0;
};

}  // namespace corvane
