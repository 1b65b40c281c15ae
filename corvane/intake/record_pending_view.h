#pragma once
// The pending buffer record as the commit timers read it. The record's own
// stamps are wall-clock milliseconds, which a clock step moves; the timers
// measure on the monotonic clock instead, so whoever changes the buffer notes
// each append and each reset or seed here, on that clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/intake/dispatch_scheduler.h"
#include "corvane/records/models.h"

namespace corvane {

class RecordPendingView final : public PendingView {
 public:
  using FormatPlain = std::function<std::u32string(std::u32string_view text, std::string_view source)>;

  // `buffer` must outlive the view; `monotonic_ms` is the scheduler's clock.
  RecordPendingView(const PendingBuffer& buffer, std::function<std::int64_t()> monotonic_ms, FormatPlain format_plain);

  // After text was appended to the buffer: the first append since the last
  // reset also opens it.
  void note_append();
  // After the buffer was reset or seeded with held-back text: both stamps
  // restart now.
  void note_reset();

  std::u32string raw_text() const override;
  // Unset while the record holds no formatted text.
  std::optional<std::u32string> regex_text() const override;
  std::int64_t approx_word_count() const override;
  std::int64_t opened_mono_ms() const override { return opened_mono_ms_; }
  std::int64_t last_append_mono_ms() const override { return last_append_mono_ms_; }
  bool last_append_was_continuation() const override;
  bool eligible_boundary() const override;
  std::optional<BoundaryKind> last_boundary_kind() const override;
  std::u32string format_plain(std::u32string_view text, std::string_view source) const override;

 private:
  const PendingBuffer& buffer_;
  std::function<std::int64_t()> monotonic_ms_;
  FormatPlain format_plain_;
  bool opened_ = false;
  std::int64_t opened_mono_ms_ = 0;
  std::int64_t last_append_mono_ms_ = 0;
};

}  // namespace corvane
