#pragma once
// Lenient readers of the fields of a decoded proxy frame. A value of an
// unexpected type never fails a reader: it reads as absent (or as empty
// text), so a proxy that sends a newer or odd frame cannot break the
// client. A missing key reads like JSON null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/records/models.h"

namespace corvane {

// `text` without surrounding white space, lower-cased (ASCII): how the
// proxy's and the settings' words are compared.
std::string folded_text(std::string_view text);

// A JSON integer (no fraction, no exponent, not a boolean) that is >= 0.
std::optional<std::int64_t> int_field(const base::Json& frame, std::string_view key);
// Any JSON integer that is not a boolean.
std::optional<std::int64_t> signed_int_field(const base::Json& frame, std::string_view key);
// A JSON integer or real that is not a boolean.
std::optional<double> number_field(const base::Json& frame, std::string_view key);
// A text, else empty text.
std::string text_field(const base::Json& frame, std::string_view key);
// A text of recognised words as the pipeline may take it in (without the
// control characters of corvane/text/control_characters.h), else empty text.
std::u32string transcript_field(const base::Json& frame, std::string_view key);
// Exactly one of ";", ",", ":", else empty text.
std::u32string connecting_mark_field(const base::Json& frame, std::string_view key);
// The proxy's stamped kind of a word-lag sample: the timing object's
// "word_lag_kind" when it is a text (any text, passed on unjudged), else "".
std::string word_lag_kind_of(const base::Json& server_timing);
// One of the trailing marks ". , ; : ! ?" or the joiners "-" and the em dash.
bool is_placeable_cut_mark(const base::Json& value);
// The proxy's cut verdict on a forced final, only from its fixed
// vocabulary; absent when the outcome is unknown or the mark unplaceable.
std::optional<ProxyCutMark> proxy_cut_mark_field(const base::Json& frame);

}  // namespace corvane
