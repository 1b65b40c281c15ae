#pragma once
// The engine's own holder of the last caret reading the app pushed (what
// the next commit would land after). `CaretContextSync` drives it, and the
// commit post-processor's tail, from the `context.caret` and
// `context.sync_tail` commands; the commit emission bridges each injected
// commit onto the reading until the next one arrives.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "corvane/commit/caret_context.h"

namespace corvane {

// The last caret reading. Guarded by its own lock: the commit path may read
// it from another thread.
class EngineCaretTracker final : public CaretContextTrackerPort {
 public:
  // Injections kept between two readings; older ones are dropped.
  static constexpr std::size_t kMaxBridged = 32;

  void update_caret(std::u32string_view text_before, std::u32string_view text_after, std::string_view field_key,
                    std::string_view observed_after_commit_id) override;
  // Source "none" before any reading, "caret" for a reading alone, "mixed"
  // once injections extend it (their texts follow the reading's text
  // before the caret); the boundary stays "unknown".
  CaretContextSummary context_for_commit() const override;
  // A blank text is not bridged.
  void record_injected(std::u32string_view text, std::string_view commit_id) override;
  // The text before the caret of the last reading (empty before any).
  std::u32string text_before() const;

 private:
  mutable std::mutex mutex_;
  bool has_reading_ = false;
  std::u32string text_before_;
  std::u32string text_after_;
  std::string field_key_;
  std::string observed_after_commit_id_;
  std::deque<std::u32string> bridged_;
};

}  // namespace corvane
