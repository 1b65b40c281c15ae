#pragma once
// Whether an undo may write back what an edit replaced: the field read now
// must cover the written text and still show it there.
#include <cstdint>
#include <string>

#include "app/store/records/focused_text_records.h"

namespace app {

enum class UndoCheck { ok, notCovered, changed };

// The read holds document offsets [start, end): a windowed read must start
// at or before `start` and reach `end`.
bool readCovers(const FocusedTextInfo& info, std::int64_t start, std::int64_t end);

// For the written text at `start`.
UndoCheck checkUndo(const FocusedTextInfo& info, std::int64_t start, TextView writtenText);

// "slice=<base>-<base + read length>", as undo log lines show the read.
std::string sliceLabel(const FocusedTextInfo& info);

}  // namespace app
