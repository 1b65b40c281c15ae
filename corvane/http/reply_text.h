#pragma once
// How the proxy's reply bodies are read: JSON with a bounded depth, and
// their text cut for error messages by code points, never inside a UTF-8
// sequence (log lines clip them with base::log_clip).
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

// The reply body as JSON, read as all outside JSON is
// (base::parse_outside_json). Throws ReplyDecodeError for text that is not
// JSON or nests too deep.
base::Json read_reply_json(std::string_view body);

// A reply that could not be decoded as the caller needs it.
class ReplyDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first `max_chars` code points of `utf8` (ill-formed bytes count as
// one replacement character each).
std::string utf8_prefix(std::string_view utf8, std::size_t max_chars);

}  // namespace corvane
