#include "corvane/stt/token_emitter.h"

#include <cmath>
#include <exception>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/format/stream_spellcheck.h"
#include "corvane/stt/frame_fields.h"

namespace corvane {

namespace {
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt");
  return log;
}
std::optional<std::int64_t> lenient_int(const base::Json& frame, std::string_view key) {
  if (!frame.is_object()) return std::nullopt;
  const auto found = frame.find(std::string(key));
  if (found == frame.end() || found->is_boolean()) return std::nullopt;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_number_float()) {
    const double value = found->get<double>();
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value));
  }
  if (found->is_string()) {
    std::string text = found->get<std::string>();
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, last - first + 1);
    std::size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos) {
      return std::nullopt;
    }
    try {
      return std::stoll(text);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

TurnEndLatency TurnEndLatency::from_event(const base::Json& frame) {
  TurnEndLatency latency;
  latency.force_to_eot_ms = lenient_int(frame, "force_to_eot_ms");
  const std::string reason = text_field(frame, "force_reason");
  if (!reason.empty()) latency.force_reason = reason;
  latency.turn_open_ms = lenient_int(frame, "turn_open_ms");
  latency.request_to_report_ms = lenient_int(frame, "request_to_report_ms");
  latency.report_to_force_ms = lenient_int(frame, "report_to_force_ms");
  latency.head_warmup_held_words = lenient_int(frame, "head_warmup_held_words");
  return latency;
}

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
  TurnFinalMetadata turn_meta;
  TurnEndLatency turn_latency;
  if (reading.end_of_turn) {
    turn_meta = reading.final_metadata;
    turn_meta.upstream_spellcheck = final_spellcheck(frame);
    turn_latency = TurnEndLatency::from_event(frame);
  }
  TurnFinalMetadata segment_meta;
  segment_meta.upstream_spellcheck = turn_meta.upstream_spellcheck;
  const std::size_t count = reading.segments.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (reading.segments[i].empty()) continue;
    const bool last = reading.end_of_turn && i + 1 == count;
    emit(reading.segments[i], last, turn_order, turn_audio, last ? turn_meta : segment_meta,
         last ? turn_latency : TurnEndLatency{}, context);
  }
  if (count == 0 && reading.end_of_turn) emit({}, true, turn_order, turn_audio, turn_meta, turn_latency, context);
}

void SttTokenEmitter::emit(std::u32string text, bool is_final, std::optional<std::int64_t> turn_order,
                           const std::optional<TurnAudioClock>& turn_audio, const TurnFinalMetadata& meta,
                           const TurnEndLatency& latency, const SttTokenContext& context) {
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
  token.turn_text = meta.turn_text;
  token.turn_revised = meta.turn_revised;
  token.streamed_turn_text = meta.streamed_turn_text;
  token.retracted_streamed_word_indices = meta.retracted_streamed_word_indices;
  token.superseded_partial_words = meta.superseded_partial_words;
  token.upstream_spellcheck = meta.upstream_spellcheck;
  token.force_to_eot_ms = latency.force_to_eot_ms;
  token.force_reason = latency.force_reason;
  token.turn_open_ms = latency.turn_open_ms;
  token.request_to_report_ms = latency.request_to_report_ms;
  token.report_to_force_ms = latency.report_to_force_ms;
  token.head_warmup_held_words = latency.head_warmup_held_words;
  token.connection = context.connection;
  token.turn_audio = turn_audio;
  try {
    on_token_(token);
  } catch (const std::exception& error) {
    logger().error("V STT token callback failed; dropping token: {}", error.what());
  }
}

}  // namespace corvane
