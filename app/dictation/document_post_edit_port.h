#pragma once
// How the background post-edit reaches the engine's "document.post_edit"
// and "context.sync_tail": through a port, the engine link in the program
// and a canned form in test mode whose find-and-replace rules and counters
// the test routes set and read.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/engine_link/corvane_client.h"

namespace app {

using DocumentPostEditRequest = CorvaneClient::DocumentPostEditRequest;

class DocumentPostEditEnginePort {
 public:
  virtual ~DocumentPostEditEnginePort() = default;
  virtual QCoro::Task<Outcome<DocumentPostEditResponse>> postEdit(DocumentPostEditRequest request) = 0;
  virtual QCoro::Task<Outcome<Unit>> syncContextTail(std::string tailText) = 0;
};

// Reads the engine client when called: the program may replace it.
class EngineDocumentPostEditPort final : public DocumentPostEditEnginePort {
 public:
  explicit EngineDocumentPostEditPort(std::function<CorvaneClient&()> client) : client_(std::move(client)) {}
  QCoro::Task<Outcome<DocumentPostEditResponse>> postEdit(DocumentPostEditRequest request) override;
  QCoro::Task<Outcome<Unit>> syncContextTail(std::string tailText) override;

 private:
  std::function<CorvaneClient&()> client_;
};

class CannedDocumentPostEditPort final : public DocumentPostEditEnginePort {
 public:
  struct Rule {
    std::string find;
    std::string replace;
  };
  // Each rule edits the first occurrence of its text that no earlier rule
  // took; the edits come back in text order.
  std::vector<Rule> rules;

  QCoro::Task<Outcome<DocumentPostEditResponse>> postEdit(DocumentPostEditRequest request) override;
  QCoro::Task<Outcome<Unit>> syncContextTail(std::string tailText) override;

  // Back to its start (nothing seen, counters at 0) with these rules.
  void reset(std::vector<Rule> newRules);

  // The edits the rules make on `target`, in text order.
  static std::vector<DocumentPostEditSpan> cannedEdits(const std::vector<Rule>& rules, TextView target);

  const std::string& engineSawText() const { return sawText_; }
  const std::string& engineContextBefore() const { return contextBefore_; }
  const std::string& engineContextAfter() const { return contextAfter_; }
  int engineCallCount() const { return callCount_; }
  int engineEditCount() const { return editCount_; }
  bool engineChanged() const { return changed_; }

 private:
  std::string sawText_;
  std::string contextBefore_;
  std::string contextAfter_;
  int callCount_ = 0;
  int editCount_ = 0;
  bool changed_ = false;
};

}  // namespace app
