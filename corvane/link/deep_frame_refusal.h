#pragma once
// The answer to a command frame refused for its nesting: a client that sent
// a request is never left waiting for it.
#include <optional>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

// The shared error response ({type}.response, the request id as it came,
// success false, the error) to a well-formed frame nested deeper than
// base::OUTSIDE_JSON_MAX_DEPTH, when its top level names a command (`type` a text, not one of the two
// acknowledgements) and carries a `request_id` that is no array or object.
// Absent for any other text. Reads the top level only, in one pass that
// neither builds nor walks the deeper values.
std::optional<base::Json> refusal_for_deep_frame(std::string_view text);

}  // namespace corvane
