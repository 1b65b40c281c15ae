#pragma once
// The stretch of the focused field a contextual edit works on: the
// selection, else the line at the caret, else the whole field when the read
// holds all of it.
#include <optional>

#include "app/store/records/contextual_edit_records.h"
#include "app/store/records/focused_text_records.h"

namespace app {

std::optional<ContextualEditScope> resolveEditScope(const FocusedTextInfo& info);

}  // namespace app
