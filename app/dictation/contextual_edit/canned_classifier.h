#pragma once
// The contextual-edit classifier of a test-mode run: it answers every
// request with the operation the test-automation server set (op "unknown"
// with no arguments until then), counts the requests and keeps the last
// one for the server to read back.
#include <cstdint>
#include <optional>

#include "app/dictation/contextual_edit/classifier_client.h"

namespace app {

class CannedContextualEditClassifier final : public ContextualEditClassifier {
 public:
  struct Request {
    Text command;
    Text scopeText;
  };

  QCoro::Task<ContextualEditOperation> classify(Text command, Text scopeText) override;

  ContextualEditOperation cannedOperation{};
  std::int64_t callCount() const { return calls_; }
  bool called() const { return calls_ > 0; }
  const std::optional<Request>& lastRequest() const { return last_; }
  // Back to the start: the unknown operation, no requests.
  void reset() {
    cannedOperation = ContextualEditOperation{};
    calls_ = 0;
    last_.reset();
  }

 private:
  std::int64_t calls_ = 0;
  std::optional<Request> last_;
};

}  // namespace app
