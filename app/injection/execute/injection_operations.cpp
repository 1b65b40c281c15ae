#include "app/injection/execute/injection_operations.h"

#include <algorithm>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/voice/voice_phrases.h"

namespace app {

FailureException::FailureException(FailurePtr failure)
    : failure_(std::move(failure)),
      what_(std::string(failure_->kindName()) + ": " + toUtf8(failure_->message())) {}

FocusedTextReadRequest caretWindowRequest(std::int64_t before, std::int64_t after, bool preferLocalWindow) {
  return FocusedTextReadRequest({.kind = FocusedTextReadKind::caretWindow,
                                 .windowBeforeChars = before,
                                 .windowAfterChars = after,
                                 .preferLocalWindow = preferLocalWindow,
                                 .contextChars = 0,
                                 .minWindowChars = 0,
                                 .maxWindowChars = 0});
}

bool hasUsableTextContext(const std::optional<FocusedTextInfo>& read) {
  if (!read || !(*read)->isTextField) return false;
  const FocusedTextInfo& info = *read;
  if (!info->browserTextPattern) return true;
  if (!info->text.empty() || info->caret != 0 || info->hasSelection()) return true;
  return info->windowed && info->textSliceStartOffset == 0;
}

InjectionOperations::InjectionOperations(Dependencies deps) : deps_(deps), tailSync_(deps.engine) {}

QCoro::Task<std::optional<FocusedTextInfo>> InjectionOperations::readFocusedText(
    std::optional<FocusedTextReadRequest> request) {
  if (!request) {
    const Outcome<std::optional<FocusedTextInfo>> read = co_await deps_.automation.getFocusedTextInfo()();
    if (!read.ok()) co_return std::nullopt;
    co_return read.value();
  }
  const Outcome<std::optional<FocusedTextRead>> snapshot =
      co_await deps_.automation.readFocusedSnapshot(std::move(*request))();
  if (!snapshot.ok() || !snapshot.value()) co_return std::nullopt;
  co_return (*snapshot.value())->info;
}

QCoro::Task<std::optional<FocusedTextInfo>> InjectionOperations::refreshDestinationContext(bool syncEngineTail,
                                                                                         Text coveredCommitId) {
  std::optional<FocusedTextInfo> read =
      co_await readFocusedText(caretWindowRequest(kContextCharsBefore, kContextCharsAfter));
  if (!hasUsableTextContext(read)) co_return std::nullopt;
  // The caret may stand anywhere now: no earlier commit is known to end at
  // it, except the one whose last step moved it.
  lastConfirmedCommitId_ = std::move(coveredCommitId);
  deps_.transcript.rebaseSessionContext(*read);
  sendCaretContextToEngine(deps_.engine, read, lastConfirmedCommitId_);
  if (syncEngineTail) co_await syncEngineTailFrom(*read);
  co_return read;
}

QCoro::Task<> InjectionOperations::syncEngineTailFrom(FocusedTextInfo read) {
  const std::int64_t anchor = read->hasSelection() ? read->selectionStart : read->caret;
  Text before = read->text.substr(0, static_cast<std::size_t>(read->toLocalOffset(anchor)));
  before.erase(0, before.size() - std::min(before.size(), kEngineTailChars));
  const std::size_t length = before.size();
  const Outcome<Unit> synced = co_await tailSync_.syncTail(std::move(before));
  if (synced.ok()) {
    debug("Resynced destination engine context tail (chars=" + std::to_string(length) + ")");
  } else {
    debug("Destination engine tail sync skipped: " + toUtf8(synced.failure().message()));
  }
}

QCoro::Task<std::optional<FocusedTextInfo>> InjectionOperations::reportCaretContext(Text commitId, Text injectedText) {
  try {
    std::optional<FocusedTextInfo> read =
        co_await readFocusedText(caretWindowRequest(kContextCharsBefore, kContextCharsAfter));
    if (!commitId.empty() && read && (*read)->isTextField && injectedTextVisibleBeforeCaret(*read, injectedText)) {
      lastConfirmedCommitId_ = std::move(commitId);
    }
    sendCaretContextToEngine(deps_.engine, read, lastConfirmedCommitId_);
    co_return read;
  } catch (const std::exception& error) {
    deps_.logging.warning(std::string("Caret context report failed: ") + error.what(), kInjectionLogTag,
                          std::nullopt, std::current_exception());
  } catch (...) {
    deps_.logging.warning("Caret context report failed: unknown error", kInjectionLogTag,
                          std::nullopt, std::current_exception());
  }
  co_return std::nullopt;
}

void InjectionOperations::throwIfUnverifiedFailure(const FailurePtr& failure) {
  if (!dynamic_cast<const TextWriteUnverifiedFailure*>(failure.get())) return;
  deps_.ledger.clear();
  throw FailureException(failure);
}

void InjectionOperations::debug(const std::string& message) const { deps_.logging.debug(message, kInjectionLogTag); }

}  // namespace app
