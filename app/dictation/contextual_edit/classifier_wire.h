#pragma once
// What a contextual edit sends to the classifier and reads from its answer.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/store/records/contextual_edit_records.h"
#include "app/store/records/text.h"

namespace app {

// {"command": ..., "scope_text": ...}, the scope text left out when empty.
std::string classifierRequestBody(TextView command, TextView scopeText);

// The operation of a reply body, or the failure text.
std::variant<ContextualEditOperation, std::string> readClassifierReply(std::optional<std::string_view> body);

}  // namespace app
