#include "app/injection/transcript/engine_context_report.h"

#include <algorithm>

#include "app/injection/transcript/text_context.h"

namespace app {

CaretContextReport caretContextReport(const FocusedTextInfo& read, Text afterCommitId) {
  // Both sides part at one anchor: the caret, or the start of a selection
  // (the selected text opens `after`).
  Text before = read->textBeforeCaret();
  Text after = read->text.substr(before.size());
  before.erase(0, before.size() - std::min(before.size(), kCaretContextCharsBefore));
  after.resize(std::min(after.size(), kCaretContextCharsAfter));
  return CaretContextReport{.textBefore = std::move(before),
                            .textAfter = std::move(after),
                            .fieldKey = read->focusKey,
                            .afterCommitId = std::move(afterCommitId)};
}

void sendCaretContextToEngine(EngineContextLink& link, std::optional<FocusedTextInfo> read, Text afterCommitId) {
  if (!read || !(*read)->isTextField) return;
  // Dropping the running request detaches it: it ends with its reply or
  // its time-out, and the engine keeps its previous context when the
  // report does not arrive.
  [[maybe_unused]] auto sending =
      link.sendCaretContext(caretContextReport(*read, std::move(afterCommitId)), kCaretContextTimeout);
}

QCoro::Task<Outcome<Unit>> EngineTailSync::syncTail(Text tailText) {
  auto syncing = link_.syncTail(std::move(tailText), kTailSyncTimeout);
  co_return co_await syncing;
}

}  // namespace app
