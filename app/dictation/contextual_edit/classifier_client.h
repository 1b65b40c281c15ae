#pragma once
// The contextual-edit classifier: the spoken instruction and the scope's
// text go to the proxy's "/v1/tarvik/dareduziv/llm/contextual_edit", the
// operation comes back. ContextualEditClassifier is what the edit asks;
// ContextualEditClassifierClient is the proxy's form.
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/store/records/contextual_edit_records.h"

namespace app {

class HttpClient;

inline constexpr const char* kContextualEditPath = "/v1/tarvik/dareduziv/llm/contextual_edit";

// The classifier answered, but not with an operation.
class ContextualEditClientError : public std::runtime_error {
 public:
  explicit ContextualEditClientError(const std::string& message) : std::runtime_error(message) {}
};

class ContextualEditClassifier {
 public:
  virtual ~ContextualEditClassifier() = default;
  // Throws ContextualEditClientError, or the HTTP client's error.
  virtual QCoro::Task<ContextualEditOperation> classify(Text command, Text scopeText) = 0;
};

class ContextualEditClassifierClient final : public ContextualEditClassifier {
 public:
  explicit ContextualEditClassifierClient(HttpClient& client) : client_(client) {}

  QCoro::Task<ContextualEditOperation> classify(Text command, Text scopeText) override;

 private:
  HttpClient& client_;
};

}  // namespace app
