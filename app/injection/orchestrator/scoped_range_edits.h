#pragma once
// The range applier as seen from inside one coordinated edit: while a scope
// is set, every apply that names no scope of its own nests inside it, so
// that it does not queue behind the edit that waits for it. The turn
// reconcile sets its scope for as long as its body runs; the scope outlives
// the guard that set it.
#include <utility>
#include <vector>

#include "app/dictation/text_field_seams.h"

namespace app {

class ScopedRangeEdits final : public RangeEditApplication {
 public:
  explicit ScopedRangeEdits(RangeEditApplication& applier) : applier_(applier) {}

  QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo baselineInfo, Text label,
                                           RangeApplyOptions options) override {
    if (!options.within) options.within = scope_;
    return applier_.applyEdits(std::move(edits), std::move(baselineInfo), std::move(label), std::move(options));
  }

  // Sets the scope until the returned guard goes.
  class Entered {
   public:
    Entered(ScopedRangeEdits& owner, const EditScope& scope)
        : owner_(owner), previous_(std::exchange(owner.scope_, &scope)) {}
    ~Entered() { owner_.scope_ = previous_; }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    ScopedRangeEdits& owner_;
    const EditScope* previous_;
  };
  Entered enter(const EditScope& scope) { return Entered(*this, scope); }

 private:
  RangeEditApplication& applier_;
  const EditScope* scope_ = nullptr;
};

}  // namespace app
