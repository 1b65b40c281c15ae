#include "app/injection/orchestrator/corvane_engine_context_link.h"

#include <utility>

namespace app {

QCoro::Task<Outcome<Unit>> CorvaneEngineContextLink::sendCaretContext(CaretContextReport report,
                                                                      std::chrono::milliseconds timeout) {
  auto sending = client_.sendCaretContext({.textBefore = toUtf8(report.textBefore),
                                           .textAfter = toUtf8(report.textAfter),
                                           .fieldKey = toUtf8(report.fieldKey),
                                           .afterCommitId = toUtf8(report.afterCommitId)},
                                          timeout);
  co_return co_await sending;
}

QCoro::Task<Outcome<Unit>> CorvaneEngineContextLink::syncTail(Text tailText, std::chrono::milliseconds timeout) {
  auto syncing = client_.syncContextTail(toUtf8(tailText), timeout);
  co_return co_await syncing;
}

}  // namespace app
