#pragma once
// Turns a model's raw reply into the JSON object it carries, or nothing.
// Replies arrive wrapped in a Markdown code fence, with prose around the
// object, or cut off before their last closers; each of those is recovered
// where it can be without guessing. Pure functions: no state, no logging.
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

// The object of a reply: fence stripped, then the whole text parsed, then
// the stretch from the first "{" to the last "}", then the whole text with
// its missing closers appended. A reply whose nesting goes deeper than the
// outside-JSON limit parses as nothing. Returns nothing when no step gives
// an object, and at once when the text parses as another JSON value.
std::optional<base::Json> parse_reply_json(std::string_view raw);

// `text` with the closers of its open brackets appended, innermost first;
// unchanged when none is open. Nothing when a closer does not match the
// innermost open bracket, or the text ends inside a string with a bracket
// still open. One pass, no recursion.
std::optional<std::string> balance_brackets(std::string_view text);

}  // namespace corvane
