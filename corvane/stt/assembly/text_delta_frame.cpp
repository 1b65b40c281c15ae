/*
 * Reads a loosely typed JSON frame into a plain struct, so the delta code need not check types
 * again. Each field starts at its default and is replaced only when the key holds a usable value.
 */
#include "corvane/stt/assembly/text_delta_frame.h"

#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/stt/frame_fields.h"

namespace corvane::assembly {

// A non-empty string is true whatever it says, so "false" and "0" count as true.
bool json_truthy(const base::Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  // Unsigned values are tested before signed ones so that a number above the int64 range is read
  // at full width.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return true;
}

namespace {

std::string flag_as_written(const base::Json& value) {
  if (value.is_boolean()) return std::string(base::bool_text(value.get<bool>()));
  if (value.is_null()) return std::string(base::kNoneText);
  // Strings are taken directly because dump() would put quotes round them.
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

}  // namespace

TextDeltaFrame read_text_delta_frame(const base::Json& frame) {
  TextDeltaFrame out;
  if (!frame.is_object()) return out;
  out.turn_order = signed_int_field(frame, "turn_order");
  if (const auto it = frame.find("end_of_turn"); it != frame.end()) out.end_of_turn = json_truthy(*it);
  if (const auto it = frame.find("final_text"); it != frame.end()) {
    // Presence is recorded before the type check: a null final_text must still count as present,
    // so that u3pro_source_text can yield an empty text instead of falling back to the revisable
    // one.
    out.has_final_text = true;
    if (it->is_string()) out.final_text = transcript_field(frame, "final_text");
  }
  out.text = transcript_field(frame, "text");
  if (const auto it = frame.find("end_of_turn_confidence"); it != frame.end()) {
    if (it->is_boolean())
      out.end_of_turn_confidence = it->get<bool>() ? 1.0 : 0.0;
    else if (it->is_number())
      out.end_of_turn_confidence = it->get<double>();
  }
  if (const auto it = frame.find("turn_is_formatted"); it != frame.end()) out.turn_is_formatted = flag_as_written(*it);
  return out;
}

}  // namespace corvane::assembly
