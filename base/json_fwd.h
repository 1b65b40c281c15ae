#pragma once
// Light header for code that only names JSON values (records' to_json and
// from_json declarations). Include base/json.h in .cpp files that build or
// read them.
#include <nlohmann/json_fwd.hpp>

namespace base {
// Ordered: keys leave in the order they were first added; replacing a key's
// value keeps its position.
using Json = nlohmann::ordered_json;
}  // namespace base
