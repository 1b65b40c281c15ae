#include "app/injection/transcript/engine_context_report.h"

#include <algorithm>

#include "app/injection/transcript/text_context.h"

namespace app {

CaretContextReport caretContextReport(const FocusedTextInfo& read, Text afterCommitId) {
  Text before = read->textBeforeCaret();
  before.erase(0, before.size() - std::min(before.size(), kCaretContextCharsBefore));
  Text after = read->textAfterCaret();
  after.resize(std::min(after.size(), kCaretContextCharsAfter));
  return CaretContextReport{.textBefore = std::move(before),
                            .textAfter = std::move(after),
                            .fieldKey = read->focusKey,
                            .afterCommitId = std::move(afterCommitId)};
}

QCoro::Task<> sendCaretContextToEngine(EngineContextLink& link, std::optional<FocusedTextInfo> read,
                                       Text afterCommitId) {
  if (!read || !(*read)->isTextField) co_return;
  auto sending = link.sendCaretContext(caretContextReport(*read, std::move(afterCommitId)), kCaretContextTimeout);
  // The engine keeps its previous context when the report does not arrive.
  [[maybe_unused]] const Outcome<Unit> reply = co_await sending;
}

QCoro::Task<Outcome<Unit>> EngineTailSync::syncTail(Text tailText) {
  auto syncing = link_.syncTail(std::move(tailText), kTailSyncTimeout);
  co_return co_await syncing;
}

}  // namespace app
