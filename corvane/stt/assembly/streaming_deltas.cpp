#include "corvane/stt/assembly/streaming_deltas.h"

#include <algorithm>

#include "corvane/stt/assembly/transcript_hygiene.h"

namespace corvane::assembly {

std::optional<std::u32string> handle_text_delta_streaming(const TextDeltaFrame& frame, AssemblyDeltaState& state) {
  const std::u32string& raw = frame.final_text ? *frame.final_text : frame.text;
  const std::u32string transcript = strip_speaker_labels(raw);
  if (frame.turn_order && frame.turn_order != state.turn_order) {
    state.turn_order = frame.turn_order;
    state.emitted_len = 0;
  }
  std::size_t end = 0;
  if (!frame.end_of_turn) {
    end = glued_punct_safe_length(transcript);
    if (end < state.emitted_len) return std::nullopt;
  } else {
    if (frame.turn_order && frame.turn_order == state.finalized_turn) return std::nullopt;
    end = transcript.size();
  }
  const std::size_t start = std::min(state.emitted_len, end);
  std::u32string delta = transcript.substr(start, end - start);
  state.emitted_len = std::max(state.emitted_len, end);
  if (frame.end_of_turn) {
    state.finalized_turn = frame.turn_order;
    state.emitted_len = 0;
  }
  if (delta.empty()) return std::nullopt;
  if (delta.front() != U' ') delta.insert(delta.begin(), U' ');
  return delta;
}

}  // namespace corvane::assembly
