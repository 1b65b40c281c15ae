/*
 * Answers a classify call at once from cannedOperation, which stays set, after recording the
 * request.
 */
#include "app/dictation/contextual_edit/canned_classifier.h"

#include <utility>

namespace app {

QCoro::Task<ContextualEditOperation> CannedContextualEditClassifier::classify(Text command, Text scopeText) {
  ++calls_;
  last_ = Request{std::move(command), std::move(scopeText)};
  co_return cannedOperation;
}

}  // namespace app
