/*
 * Buffer fields are read afresh from the referenced record on each call, while the two monotonic
 * stamps belong to the view and move only through note_append and note_reset.
 */
#include "corvane/intake/record_pending_view.h"

#include <stdexcept>
#include <utility>

#include "base/unicode.h"

namespace corvane {

RecordPendingView::RecordPendingView(const PendingBuffer& buffer, std::function<std::int64_t()> monotonic_ms,
                                     FormatPlain format_plain)
    : buffer_(buffer), monotonic_ms_(std::move(monotonic_ms)), format_plain_(std::move(format_plain)) {
  // Must precede note_reset, which calls the clock at once; the parameter is already moved from,
  // so the member is tested.
  if (!monotonic_ms_) throw std::invalid_argument("pending view needs a monotonic clock");
  note_reset();
}

void RecordPendingView::note_append() {
  const std::int64_t now = monotonic_ms_();
  if (!opened_) {
    opened_ = true;
    opened_mono_ms_ = now;
  }
  last_append_mono_ms_ = now;
}

void RecordPendingView::note_reset() {
  const std::int64_t now = monotonic_ms_();
  // Blank text counts as unopened: after a blank reset at 1000, an append at 1500 opens the buffer
  // at 1500; seeded with words at 1000, it stays opened at 1000.
  opened_ = !base::unicode::strip(buffer_.raw_text).empty();
  opened_mono_ms_ = now;
  last_append_mono_ms_ = now;
}

std::u32string RecordPendingView::raw_text() const { return buffer_.raw_text; }

std::optional<std::u32string> RecordPendingView::regex_text() const {
  // Empty text is still returned when formatted is set.
  if (!buffer_.formatted && buffer_.regex_text.empty()) return std::nullopt;
  return buffer_.regex_text;
}

std::int64_t RecordPendingView::approx_word_count() const { return buffer_.approx_word_count; }

bool RecordPendingView::last_append_was_continuation() const { return buffer_.last_append_was_continuation; }

bool RecordPendingView::eligible_boundary() const { return buffer_.eligible_boundary; }

std::optional<BoundaryKind> RecordPendingView::last_boundary_kind() const { return buffer_.last_boundary_kind; }

std::u32string RecordPendingView::format_plain(std::u32string_view text, std::string_view source) const {
  if (!format_plain_) return std::u32string(text);
  return format_plain_(text, source);
}

}  // namespace corvane
