/*
 * Gathers what is known about a turn when it ends: the provider's full text, the text streamed so
 * far, and the withdrawn or replaced words from the trackers. Both functions only read the delta
 * state, so the result depends on when they are called relative to the release of the final
 * frame's words.
 */
#include "corvane/stt/assembly/turn_metadata.h"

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

}  // namespace

TurnFinalMetadata final_turn_metadata(const TextDeltaFrame& frame, bool enabled, const AssemblyDeltaState& state) {
  // Returning here also keeps the trackers from being read when the feature is off.
  if (!enabled) return TurnFinalMetadata::none();
  std::u32string authoritative = strip_speaker_labels(frame.text);
  std::u32string streamed = join_words(state.emitted_turn_words);
  const Words final_words = split_words(authoritative);
  // Raw words are compared, unlike in streamed_words_still_prefix: streamed "take two" against a
  // final "Take two." counts as revised here. A blank final does not count as a revision.
  const bool surface_revision = !final_words.empty() && final_words != split_words(streamed);
  TurnFinalMetadata out;
  out.turn_text = std::move(authoritative);
  out.turn_revised = state.turn_revised || surface_revision;
  out.streamed_turn_text = std::move(streamed);
  out.retracted_streamed_word_indices = state.trackers->retracted_indices();
  out.superseded_partial_words = state.trackers->superseded();
  return out;
}

// handle_text_delta_u3pro calls this before it releases the final frame's words, so "streamed"
// counts those of earlier frames only. It fills that list only with turn replace on.
void log_turn_end(std::string_view log_prefix, const TextDeltaFrame& frame, std::optional<std::int64_t> turn_order,
                  std::size_t word_count, const AssemblyDeltaState& state) {
  const std::string confidence =
      frame.end_of_turn_confidence ? fmt::format("{:.2f}", *frame.end_of_turn_confidence) : std::string("-");
  logger().info("{} U3-Pro turn {} ended: words={} streamed={} revised={} eot_confidence={} formatted={}", log_prefix,
                optional_text(turn_order), word_count, state.emitted_turn_words.size(),
                base::bool_text(state.turn_revised), confidence, frame.turn_is_formatted);
}

}  // namespace corvane::assembly
