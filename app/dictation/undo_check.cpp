#include "app/dictation/undo_check.h"


namespace app {

bool readCovers(const FocusedTextInfo& info, std::int64_t start, std::int64_t end) {
  const auto length = static_cast<std::int64_t>(info->text.size());
  const std::int64_t slice = info->textSliceStartOffset;
  const bool windowCovers = !info->windowed || (start >= slice && slice + length >= end);
  return windowCovers && info->sliceBase() + length >= end;
}

UndoCheck checkUndo(const FocusedTextInfo& info, std::int64_t start, TextView writtenText) {
  const std::int64_t end = start + static_cast<std::int64_t>(writtenText.size());
  if (!readCovers(info, start, end)) return UndoCheck::notCovered;
  if (info->textBetween(start, end) != writtenText) return UndoCheck::changed;
  return UndoCheck::ok;
}

std::string sliceLabel(const FocusedTextInfo& info) {
  const std::int64_t base = info->sliceBase();
  return "slice=" + std::to_string(base) + "-" + std::to_string(base + static_cast<std::int64_t>(info->text.size()));
}

}  // namespace app
