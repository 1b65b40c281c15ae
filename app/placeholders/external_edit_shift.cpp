#include "app/placeholders/external_edit_shift.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/placeholders/navigation_support.h"
#include "app/placeholders/pending_fill.h"
#include "app/placeholders/placeholder_service.h"

namespace app {
namespace {

constexpr std::string_view kTag = "Placeholder";

// An offset at or after the edit's end moves with the text behind it.
void follow(std::int64_t& offset, std::int64_t end, std::int64_t delta) {
  if (offset >= end) offset += delta;
}

}  // namespace

PlaceholderSession shiftedForExternalEdit(const PlaceholderSession& macro, std::int64_t start, std::int64_t end,
                                          std::int64_t delta, LoggingService& logging) {
  const std::int64_t h = macro->anchorOffset;
  // An edit wholly before the macro leaves it and its placeholders as they
  // are: the macro's range is found again in the text where it is needed.
  if (h < 0 || delta == 0 || end <= h) return macro;
  std::vector<Shared<Placeholder>> placeholders;
  for (const Shared<Placeholder>& shared : macro->placeholders) {
    PlaceholderFields fields = shared->fields();
    if (fields.end <= start - h) {
      // Before the edit.
    } else if (fields.start >= end - h) {
      fields.start += delta;
      fields.end += delta;
    } else if (fields.filled) {
      fields.end = std::max(fields.start, fields.end + delta);
    } else {
      logging.warning("External edit overlapped an unfilled placeholder; offsets may be stale", kTag, LogDetails{});
    }
    placeholders.push_back(Shared<Placeholder>::make(std::move(fields)));
  }
  return withPlaceholders(macro, std::move(placeholders));
}

void PlaceholderFills::shiftForExternalEdit(std::int64_t start, std::int64_t end, std::int64_t delta) {
  if (delta == 0) return;
  for (FilledPlaceholder& fill : filled_) {
    if (fill.start >= end) {
      fill.start += delta;
      fill.end += delta;
    } else if (fill.start < end && fill.end > start) {
      fill.end = std::max(fill.start, fill.end + delta);
    }
  }
  if (pending_) {
    pending_->documentEnd = std::max<std::int64_t>(0, pending_->documentEnd + delta);
    follow(pending_->start, end, delta);
    follow(pending_->end, end, delta);
  }
}

void FieldPlaceholderService::shiftForExternalEdit(std::int64_t start, std::int64_t end, std::int64_t delta) {
  if (!trackedMacro_ || (*trackedMacro_)->anchorOffset < 0 || delta == 0) return;
  fills_.shiftForExternalEdit(start, end, delta);
  if (lastSelection_) {
    follow(lastSelection_->start, end, delta);
    follow(lastSelection_->end, end, delta);
  }
  if (end <= (*trackedMacro_)->anchorOffset) return;
  publish(shiftedForExternalEdit(*trackedMacro_, start, end, delta, deps_.logging));
}

}  // namespace app
