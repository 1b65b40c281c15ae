#pragma once
// The engine's post-edit port as a test scripts it: after `delay` on the
// fake engine clock each rule's text found in the target is replaced; the
// context tails the service sends are kept.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/document_post_edit_port.h"
#include "app/engine_link/engine_clock.h"

namespace app::test {

class CannedReplyPort final : public DocumentPostEditEnginePort {
 public:
  explicit CannedReplyPort(EngineClock& clock) : clock_(clock) {}
  std::vector<CannedDocumentPostEditPort::Rule> rules;
  // When set, the reply lists these edits (changed) instead of the rules'.
  std::optional<std::vector<DocumentPostEditSpan>> listed;
  std::chrono::milliseconds delay{2000};
  int calls = 0;
  // The target text of each request, in order.
  std::vector<std::string> targets;
  // The system prompt and user hints of each request, in order.
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> prompts;
  std::vector<std::string> tails;

  QCoro::Task<Outcome<DocumentPostEditResponse>> postEdit(DocumentPostEditRequest request) override {
    ++calls;
    targets.push_back(request.targetText);
    prompts.emplace_back(request.systemPrompt, request.userHints);
    co_await sleepFor(clock_, delay);
    const auto edits = listed ? *listed : CannedDocumentPostEditPort::cannedEdits(rules, toText(request.targetText));
    co_return DocumentPostEditResponse({.success = true,
                                        .changed = !edits.empty(),
                                        .edits = List<DocumentPostEditSpan>(std::vector(edits)),
                                        .dispatchId = toText(request.dispatchId)});
  }
  QCoro::Task<Outcome<Unit>> syncContextTail(std::string tail) override {
    tails.push_back(std::move(tail));
    co_return Unit{};
  }

 private:
  EngineClock& clock_;
};

}  // namespace app::test
