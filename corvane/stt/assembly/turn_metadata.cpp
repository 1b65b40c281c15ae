#include "corvane/stt/assembly/turn_metadata.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/stt/assembly/command_words.h"
#include "corvane/stt/assembly/transcript_hygiene.h"

namespace corvane::assembly {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt");
  return log;
}

std::string optional_text(std::optional<std::int64_t> value) {
  return value ? std::to_string(*value) : std::string(base::kNoneText);
}

std::optional<std::int64_t> int_of_real(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  if (truncated < static_cast<double>(std::numeric_limits<std::int64_t>::min()) ||
      truncated >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

std::optional<std::int64_t> int_of_text(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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

void TurnEndLatency::apply_to(SttToken& token) const {
  token.force_to_eot_ms = force_to_eot_ms;
  token.force_reason = force_reason;
  token.turn_open_ms = turn_open_ms;
  token.request_to_report_ms = request_to_report_ms;
  token.report_to_force_ms = report_to_force_ms;
  token.head_warmup_held_words = head_warmup_held_words;
}

std::optional<std::int64_t> optional_int(const base::Json& value) {
  if (value.is_null() || value.is_boolean()) return std::nullopt;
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

TurnEndLatency TurnEndLatency::from_event(const base::Json& frame) {
  TurnEndLatency out;
  if (!frame.is_object()) return out;
  const auto read = [&](std::string_view key) -> std::optional<std::int64_t> {
    const auto it = frame.find(key);
    return it == frame.end() ? std::nullopt : optional_int(*it);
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

std::string word_lag_kind_of(const base::Json& server_timing) {
  if (!server_timing.is_object()) return {};
  const auto it = server_timing.find("word_lag_kind");
  return it != server_timing.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

TurnFinalMetadata final_turn_metadata(const TextDeltaFrame& frame, bool enabled, const AssemblyDeltaState& state) {
  if (!enabled) return TurnFinalMetadata::none();
  std::u32string authoritative = strip_speaker_labels(frame.text);
  std::u32string streamed = join_words(state.emitted_turn_words);
  const Words final_words = split_words(authoritative);
  const bool surface_revision = !final_words.empty() && final_words != split_words(streamed);
  TurnFinalMetadata out;
  out.turn_text = std::move(authoritative);
  out.turn_revised = state.turn_revised || surface_revision;
  out.streamed_turn_text = std::move(streamed);
  out.retracted_streamed_word_indices = state.trackers->retracted_indices();
  out.superseded_partial_words = state.trackers->superseded();
  return out;
}

void log_turn_end(std::string_view log_prefix, const TextDeltaFrame& frame, std::optional<std::int64_t> turn_order,
                  std::size_t word_count, const AssemblyDeltaState& state) {
  const std::string confidence =
      frame.end_of_turn_confidence ? fmt::format("{:.2f}", *frame.end_of_turn_confidence) : std::string("-");
  logger().info("{} U3-Pro turn {} ended: words={} streamed={} revised={} eot_confidence={} formatted={}", log_prefix,
                optional_text(turn_order), word_count, state.emitted_turn_words.size(),
                base::bool_text(state.turn_revised), confidence, frame.turn_is_formatted);
}

}  // namespace corvane::assembly
