/*
 * Reads the timing, position and text fields of one transcript frame and hands the engine one
 * token per non-empty text segment. on_text_delta drives it: frame_turn_audio_clock maps the
 * frame's positions through the clock map, the result trims the replay buffer, and emit then
 * builds each token and calls the callback. The timing integers go through turn_frame_int, which
 * turns an unusable value into an absent one, so a malformed field costs that figure and not the
 * token. Between frames the emitter carries over a token count and the time of the last token with
 * text, both used in its log line.
 */
#include "corvane/stt/token_emitter.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>

#include "base/failure.h"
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
// Truncates toward zero, so 12.9 gives 12 and -0.9 gives 0. NaN and the infinities are turned away
// first because they have no integer value.
std::optional<std::int64_t> int_of_real(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  // The largest int64, 9223372036854775807, has no exact double and rounds up to
  // 9223372036854775808, so the upper test must be >= to reject that value. The minimum is exact
  // and stays allowed. Casting a double outside the range would be undefined behaviour.
  if (truncated < static_cast<double>(std::numeric_limits<std::int64_t>::min()) ||
      truncated >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

std::optional<std::int64_t> int_of_text(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.remove_suffix(1);
  // std::from_chars takes a leading minus but no plus, so the plus comes off here: " +42 " reads
  // as 42.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12ms" stops at the m and counts as absent, as does "1.5". A
  // number too large for 64 bits comes back with an error code.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void TurnFinalMetadata::apply_to(SttToken& token) const {
  token.turn_text = turn_text;
  token.turn_revised = turn_revised;
  token.streamed_turn_text = streamed_turn_text;
  token.retracted_streamed_word_indices = retracted_streamed_word_indices;
  token.superseded_partial_words = superseded_partial_words;
  token.upstream_spellcheck = upstream_spellcheck;
}

// Writes absent values as well. emit calls it for each token, and on_text_delta passes an empty
// latency for the tokens before a turn's last one.
void TurnEndLatency::apply_to(SttToken& token) const {
  token.force_to_eot_ms = force_to_eot_ms;
  token.force_reason = force_reason;
  token.turn_open_ms = turn_open_ms;
  token.request_to_report_ms = request_to_report_ms;
  token.report_to_force_ms = report_to_force_ms;
  token.head_warmup_held_words = head_warmup_held_words;
}

std::optional<std::int64_t> turn_frame_int(const base::Json& value) {
  if (value.is_null() || value.is_boolean()) return std::nullopt;
  // Tested before the signed case, so 9223372036854775808 becomes absent instead of turning
  // negative in the conversion.
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return int_of_real(value.get<double>());
  if (value.is_string()) return int_of_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

// A missing key, a value of the wrong type and a frame that is not an object all end as absent
// fields, so the caller need not check the frame first.
TurnEndLatency TurnEndLatency::from_event(const base::Json& frame) {
  TurnEndLatency out;
  if (!frame.is_object()) return out;
  const auto read = [&](std::string_view key) -> std::optional<std::int64_t> {
    const auto it = frame.find(key);
    return it == frame.end() ? std::nullopt : turn_frame_int(*it);
  };
  if (const auto it = frame.find("force_reason");
      it != frame.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
    out.force_reason = it->get<std::string>();
  out.force_to_eot_ms = read("force_to_eot_ms");
  out.turn_open_ms = read("turn_open_ms");
  out.request_to_report_ms = read("request_to_report_ms");
  out.report_to_force_ms = read("report_to_force_ms");
  out.head_warmup_held_words = read("head_warmup_held_words");
  return out;
}

// Empty text yields no segment and end_of_turn stays false; on_text_delta then emits nothing but
// still updates the replay buffer.
TextDeltaReading read_appended_text_delta(const base::Json& frame) {
  TextDeltaReading reading;
  std::u32string text = transcript_field(frame, "text");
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

// Zero doubles as "no token yet", so the first gap logged after a reset is 0 ms.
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
    // The turn's end wins over the force cut when both are mapped: with an end of 4200 and a cut
    // of 4000, audio is confirmed through 4200.
    replay.confirm_through({*frontier, turn_audio->generation});
  } else {
    replay.clear();
  }
  // Checked only after the replay buffer is updated, because confirmation has to go ahead even
  // when no callback is set.
  if (!on_token_) return;
  const std::optional<std::int64_t> turn_order = signed_int_field(frame, "turn_order");
  TurnFinalMetadata turn_meta;
  TurnEndLatency turn_latency;
  if (reading.end_of_turn) {
    turn_meta = reading.final_metadata;
    // Set after the copy above, so the frame's own verdict replaces the one in the reading.
    turn_meta.upstream_spellcheck = final_spellcheck(frame);
    turn_latency = TurnEndLatency::from_event(frame);
  }
  TurnFinalMetadata segment_meta;
  segment_meta.upstream_spellcheck = turn_meta.upstream_spellcheck;
  const std::size_t count = reading.segments.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (reading.segments[i].empty()) continue;
    // With three segments in an end-of-turn frame, the first two go out as not final with just the
    // spellcheck verdict, and the third is final with the full metadata and latency.
    const bool last = reading.end_of_turn && i + 1 == count;
    emit(reading.segments[i], last, turn_order, turn_audio, last ? turn_meta : segment_meta,
         last ? turn_latency : TurnEndLatency{}, context);
  }
  // A turn can end without new text; an empty final token still brings its metadata and timing to
  // the engine.
  if (count == 0 && reading.end_of_turn) emit({}, true, turn_order, turn_audio, turn_meta, turn_latency, context);
}

void SttTokenEmitter::emit(std::u32string text, bool is_final, std::optional<std::int64_t> turn_order,
                           const std::optional<TurnAudioClock>& turn_audio, const TurnFinalMetadata& meta,
                           const TurnEndLatency& latency, const SttTokenContext& context) {
  // Empty tokens neither count nor move the timestamp. With the last token at 12.0 s and this one
  // at 12.25 s the gap is 250 ms. The text is logged here, before it is moved into the token
  // below.
  if (!text.empty()) {
    const double now = clock_ ? clock_() : 0.0;
    const auto gap_ms =
        last_token_ts_ == 0.0 ? std::int64_t{0} : static_cast<std::int64_t>(std::trunc((now - last_token_ts_) * 1000.0));
    last_token_ts_ = now;
    ++token_count_;
    logger().info("V STT token #{} (+{}ms): {}", token_count_, gap_ms, base::text_shape(text));
  }
  SttToken token;
  token.session_id = context.session_id;
  token.text = std::move(text);
  token.is_final = is_final;
  token.turn_order = turn_order;
  meta.apply_to(token);
  latency.apply_to(token);
  token.connection = context.connection;
  token.turn_audio = turn_audio;
  // Nothing thrown by the callback leaves emit, so the loop in on_text_delta goes on to the next
  // segment.
  try {
    on_token_(token);
  } catch (...) {
    logger().error("V STT token callback failed; dropping token: {}", base::describe_failure(std::current_exception()));
  }
}

}  // namespace corvane
