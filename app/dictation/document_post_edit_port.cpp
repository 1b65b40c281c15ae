/*
 * Answers post-edit requests in two ways: by passing them to the engine client, or by turning
 * find-and-replace rules into edit spans without an engine. On the canned path postEdit records
 * what it was sent, lets cannedEdits work out the spans, and keeps the outcome for the getters.
 * reset clears that record and swaps the rules.
 */
#include "app/dictation/document_post_edit_port.h"

#include <algorithm>

namespace app {

// Not a coroutine itself, so the client is picked at the call, not when the returned task is
// awaited.
QCoro::Task<Outcome<DocumentPostEditResponse>> EngineDocumentPostEditPort::postEdit(DocumentPostEditRequest request) {
  return client_().documentPostEdit(std::move(request));
}

QCoro::Task<Outcome<Unit>> EngineDocumentPostEditPort::syncContextTail(std::string tailText) {
  return client_().syncContextTail(std::move(tailText));
}

std::vector<DocumentPostEditSpan> CannedDocumentPostEditPort::cannedEdits(const std::vector<Rule>& rules,
                                                                           TextView target) {
  std::vector<DocumentPostEditSpan> edits;
  for (const Rule& rule : rules) {
    const Text find = toText(rule.find);
    if (find.empty()) continue;
    // Stepping by one also tries overlapping occurrences. With two rules for "ab" on "ab ab", the
    // first takes 0 to 2; the second finds 0 taken, moves on and takes 3 to 5.
    for (std::size_t at = target.find(find); at != TextView::npos; at = target.find(find, at + 1)) {
      const auto start = static_cast<std::int64_t>(at);
      const auto end = start + static_cast<std::int64_t>(find.size());
      const bool taken = std::any_of(edits.begin(), edits.end(), [&](const DocumentPostEditSpan& edit) {
        // Ends are exclusive, so spans that only touch do not clash.
        return start < edit->end && edit->start < end;
      });
      if (taken) continue;
      edits.push_back(DocumentPostEditSpan({.start = start, .end = end, .replacementText = toText(rule.replace)}));
      break;
    }
  }
  std::stable_sort(edits.begin(), edits.end(),
                   [](const DocumentPostEditSpan& a, const DocumentPostEditSpan& b) { return a->start < b->start; });
  return edits;
}

void CannedDocumentPostEditPort::reset(std::vector<Rule> newRules) {
  rules = std::move(newRules);
  sawText_.clear();
  contextBefore_.clear();
  contextAfter_.clear();
  callCount_ = 0;
  editCount_ = 0;
  changed_ = false;
}

QCoro::Task<Outcome<DocumentPostEditResponse>> CannedDocumentPostEditPort::postEdit(DocumentPostEditRequest request) {
  ++callCount_;
  sawText_ = request.targetText;
  contextBefore_ = request.contextBefore;
  contextAfter_ = request.contextAfter;
  std::vector<DocumentPostEditSpan> edits = cannedEdits(rules, toText(sawText_));
  // Count and flag are read before the edits are moved into the response. Both describe the latest
  // call only, while callCount_ adds up until reset.
  editCount_ = static_cast<int>(edits.size());
  changed_ = !edits.empty();
  co_return DocumentPostEditResponse(DocumentPostEditResponseFields{
      .success = true, .changed = changed_, .edits = List<DocumentPostEditSpan>(std::move(edits))});
}

namespace {

QCoro::Task<Outcome<Unit>> synced() { co_return Unit{}; }

}  // namespace

// A plain function over a parameterless coroutine: g++ 12 mishandles a
// coroutine's unnamed parameters.
QCoro::Task<Outcome<Unit>> CannedDocumentPostEditPort::syncContextTail(std::string) { return synced(); }

}  // namespace app
