#pragma once
// The fields of a decoded text_delta frame that the whole-turn delta paths
// read, taken once per frame. A value of an unexpected type reads as absent,
// so an odd frame never fails the derivation.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json_fwd.h"

namespace corvane::assembly {

struct TextDeltaFrame {
  // An integer that is not a boolean; absent otherwise.
  std::optional<std::int64_t> turn_order = {};
  // The truth value of "end_of_turn": absent, false, null, zero and empty
  // values are false.
  bool end_of_turn = false;
  // Whether the key "final_text" is present (null included): the proxy's
  // append-only words of the turn.
  bool has_final_text = false;
  // Its value when it is a text; absent when null or of another type. Both
  // texts come without the control characters the pipeline owns.
  std::optional<std::u32string> final_text = {};
  // The recogniser's revisable transcript; empty when missing, null or not
  // a text.
  std::u32string text = {};
  // For the turn-end log line: the end-of-turn confidence when a number (a
  // boolean reads as 1 or 0), and "turn_is_formatted" as it came ("-" when
  // missing).
  std::optional<double> end_of_turn_confidence = {};
  std::string turn_is_formatted = "-";

  bool operator==(const TextDeltaFrame&) const = default;
};

TextDeltaFrame read_text_delta_frame(const base::Json& frame);

// The JSON value's truth: null, false, 0, "" and empty arrays and objects
// are false.
bool json_truthy(const base::Json& value);

}  // namespace corvane::assembly
