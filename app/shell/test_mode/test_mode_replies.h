#pragma once
// Reply objects that several test-automation routes share.
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "base/json.h"

namespace app {

// One read of the focused field: {"focused": false} alone when the read
// gave no field; else the text, caret, selection, focus key and
// capability flags. Offsets are clamped to the read text.
base::Json focusedFieldJson(const std::optional<FocusedTextInfo>& read);

}  // namespace app
