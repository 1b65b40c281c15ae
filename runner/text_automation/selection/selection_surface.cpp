#include "runner/text_automation/selection/selection_surface.h"

#include <algorithm>

#include "runner/log/native_log.h"

namespace runner::text_automation {

void SetEndpoint(TextRange& range, Endpoint endpoint, int offset) {
  if (endpoint == Endpoint::start) {
    range.start = offset;
    if (range.end < offset) range.end = offset;
  } else {
    range.end = offset;
    if (range.start > offset) range.start = offset;
  }
}

std::optional<int> SelectionSurface::moveEndpoint(TextRange& range, Endpoint endpoint, int count) {
  std::optional<int> size = documentLength();
  if (!size) return std::nullopt;
  int from = endpoint == Endpoint::start ? range.start : range.end;
  int to = static_cast<int>(std::clamp<long long>(static_cast<long long>(from) + count, 0, *size));
  SetEndpoint(range, endpoint, to);
  return to - from;
}

std::optional<TextRange> DocumentRange(SelectionSurface& field) {
  std::optional<int> size = field.documentLength();
  if (!size) return std::nullopt;
  return TextRange{0, *size};
}

std::optional<int> MeasureStartOffset(const SelectionCall& call, TextRange range, const char* label) {
  std::optional<std::u32string> before;
  if (range.start >= 0) before = call.field.textOf({0, range.start});
  if (!before) {
    call.log.NativeLogPrintf("[UIAutomation] %s: could not derive found-range start offset", label);
    return std::nullopt;
  }
  int offset = static_cast<int>(std::count_if(before->begin(), before->end(), [](char32_t c) { return c != U'\u200B'; }));
  call.log.NativeLogPrintf("[UIAutomation] %s: found-range start offset=%d", label, offset);
  return offset;
}

}  // namespace runner::text_automation
