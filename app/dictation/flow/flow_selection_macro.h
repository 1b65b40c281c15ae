#pragma once
// Flow started over a selection: the selected text, with its {{label}}
// tokens as placeholders, becomes the macro Flow fills.
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/placeholder_records.h"

namespace app {

// None when nothing is selected or the selection holds no token.
std::optional<PlaceholderSession> macroFromSelection(const FocusedTextInfo& info);

}  // namespace app
