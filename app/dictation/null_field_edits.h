#pragma once
// What the edit modes stand on where the program has no such feature yet:
// an applier without a field to write to (the empty failure), and a classifier without a
// backend to ask. Each fails the way the real one does when it cannot
// reach its target, so the edit modes report their usual failures.
#include "app/dictation/contextual_edit/classifier_client.h"
#include "app/dictation/text_field_seams.h"

namespace app {

class NullRangeEditApplication final : public RangeEditApplication {
 public:
  QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit>, FocusedTextInfo, Text, RangeApplyOptions) override {
    return noField();
  }

 private:
  // A plain function over a parameterless coroutine: g++ 12 mishandles a
  // coroutine's unnamed parameters.
  static QCoro::Task<RangeApplyResult> noField() {
    co_return RangeApplyResult{};
  }
};

class NoBackendClassifier final : public ContextualEditClassifier {
 public:
  QCoro::Task<ContextualEditOperation> classify(Text, Text) override { return refuse(); }

 private:
  static QCoro::Task<ContextualEditOperation> refuse() {
    throw ContextualEditClientError("No backend client");
    co_return ContextualEditOperation(ContextualEditOperationFields{});
  }
};

}  // namespace app
