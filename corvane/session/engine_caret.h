#pragma once
// The engine's own holder of the last caret reading the app pushed (what
// the next commit would land after). `CaretContextSync` drives it, and the
// commit post-processor's tail, from the `context.caret` and
// `context.sync_tail` commands.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "corvane/commit/caret_context.h"

namespace corvane {

// The last caret reading. Guarded by its own lock: the commit path may read
// it from another thread.
class EngineCaretTracker final : public CaretContextTrackerPort {
 public:
  void update_caret(std::u32string_view text_before, std::u32string_view text_after, std::string_view field_key,
                    std::string_view observed_after_commit_id) override;
  // Source "caret" once a reading arrived, "none" before; no injection is
  // bridged onto a reading in this engine, so the boundary stays "unknown".
  CaretContextSummary context_for_commit() const override;
  // The text before the caret of the last reading (empty before any).
  std::u32string text_before() const;

 private:
  mutable std::mutex mutex_;
  bool has_reading_ = false;
  std::u32string text_before_;
  std::u32string text_after_;
  std::string field_key_;
  std::string observed_after_commit_id_;
};

}  // namespace corvane
