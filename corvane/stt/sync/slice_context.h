#pragma once
// The text context sent with each slice: the previous slice's text within a
// character budget, or the caret's document context; and the recognition
// vocabulary as the engine hands it over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

inline constexpr std::size_t kContextMaxTurns = 100;

// The newest non-empty entries (at most 100) whose total length in code
// points fits `max_chars`; entries are never shortened, so one longer than
// the budget drops it and everything older.
std::vector<std::string> trim_conversation_context(const std::vector<std::string>& turns, std::int64_t max_chars);

// The entries that are not blank, unchanged and in order.
std::vector<std::string> usable_phrases(const std::vector<std::string>& phrases);

// Code-point lengths of "text_before" and "text_after" of the request's
// "document_conversation_context"; (0, 0) when none was sent. A missing or
// false-like value counts as empty, any other as its text form.
std::pair<std::size_t, std::size_t> caret_context_lengths(const base::Json& config);

// A JSON value's truth as the proxy means it: null, false, zero and empty
// texts, lists and objects are false.
bool json_truth_value(const base::Json& value);

}  // namespace corvane
