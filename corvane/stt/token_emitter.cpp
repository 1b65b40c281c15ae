#include "corvane/stt/token_emitter.h"

#include <cmath>
#include <exception>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/stt/frame_fields.h"

namespace corvane {

namespace {
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt");
  return log;
}
}  // namespace

TextDeltaReading read_appended_text_delta(const base::Json& frame) {
  TextDeltaReading reading;
  std::u32string text = base::utf8_to_u32(text_field(frame, "text"));
  if (!text.empty()) reading.segments.push_back(std::move(text));
  return reading;
}

std::optional<TurnAudioClock> frame_turn_audio_clock(const base::Json& frame, const audio::AudioClockMap& map) {
  audio::AudioClockMap::TurnPositions positions;
  positions.turn_audio_ms = int_field(frame, "turn_audio_ms");
  positions.force_audio_ms = int_field(frame, "force_audio_ms");
  if (!positions.turn_audio_ms && !positions.force_audio_ms) return std::nullopt;
  positions.audio_clock_offset_ms = int_field(frame, "audio_clock_offset_ms").value_or(0);
  positions.force_partial_tail_mark = connecting_mark_field(frame, "force_partial_tail_mark");
  positions.cut_mark = proxy_cut_mark_field(frame);
  return map.turn_audio_clock(positions);
}

SttTokenEmitter::SttTokenEmitter(TokenCallback on_token, std::function<double()> clock)
    : on_token_(std::move(on_token)), clock_(std::move(clock)) {}

void SttTokenEmitter::reset() {
  token_count_ = 0;
  last_token_ts_ = 0.0;
}

void SttTokenEmitter::on_text_delta(const base::Json& frame, const TextDeltaReading& reading,
                                    const audio::AudioClockMap& map, SttReplayBuffer& replay,
                                    const SttTokenContext& context) {
  const std::optional<TurnAudioClock> turn_audio = frame_turn_audio_clock(frame, map);
  // The frontier is how far the provider has heard; audio past it is unheard.
  const std::optional<std::int64_t> frontier =
      turn_audio ? (turn_audio->turn_audio_end_ms ? turn_audio->turn_audio_end_ms : turn_audio->force_cut_ms)
                 : std::nullopt;
  if (frontier) {
    replay.confirm_through({*frontier, turn_audio->generation});
  } else {
    replay.clear();
  }
  if (!on_token_) return;
  const std::optional<std::int64_t> turn_order = signed_int_field(frame, "turn_order");
  const std::size_t count = reading.segments.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (reading.segments[i].empty()) continue;
    emit(reading.segments[i], reading.end_of_turn && i + 1 == count, turn_order, turn_audio, context);
  }
  if (count == 0 && reading.end_of_turn) emit({}, true, turn_order, turn_audio, context);
}

void SttTokenEmitter::emit(std::u32string text, bool is_final, std::optional<std::int64_t> turn_order,
                           const std::optional<TurnAudioClock>& turn_audio, const SttTokenContext& context) {
  if (!text.empty()) {
    const double now = clock_ ? clock_() : 0.0;
    const auto gap_ms =
        last_token_ts_ == 0.0 ? std::int64_t{0} : static_cast<std::int64_t>(std::trunc((now - last_token_ts_) * 1000.0));
    last_token_ts_ = now;
    ++token_count_;
    logger().info("V STT token #{} (+{}ms): {}", token_count_, gap_ms, base::repr_text(base::u32_to_utf8(text)));
  }
  SttToken token;
  token.session_id = context.session_id;
  token.text = std::move(text);
  token.is_final = is_final;
  token.turn_order = turn_order;
  token.connection = context.connection;
  token.turn_audio = turn_audio;
  try {
    on_token_(token);
  } catch (const std::exception& error) {
    logger().error("V STT token callback failed; dropping token: {}", error.what());
  }
}

}  // namespace corvane
