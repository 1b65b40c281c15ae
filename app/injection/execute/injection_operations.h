#pragma once
// The operations every stage of injecting a commit shares: reading the
// focused field, refreshing what the session knows of the field after the
// caret may have moved, telling the engine where the caret stands after a
// write, and the check that stops all writing once a write could not be
// confirmed. They also keep the id of the last commit seen standing right
// before the caret, which the engine uses to place the next words.
//
// UI thread only. Log lines carry the tag "TextInjectionOrchestrator" and
// print lengths, offsets and flags, never field or dictated text.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/automation/text_read_records.h"
#include "app/injection/transcript/engine_context_report.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class LoggingService;
class RecentEditLedger;
class TextAutomation;
class TranscriptProcessor;

inline constexpr std::string_view kInjectionLogTag = "TextInjectionOrchestrator";

// Carries one failure out of a task body; the edit bodies that catch it turn
// it back into that failure.
class FailureException : public std::exception {
 public:
  explicit FailureException(FailurePtr failure);
  const Failure& failure() const { return *failure_; }
  const FailurePtr& failurePtr() const { return failure_; }
  // The failure's kind and message.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  FailurePtr failure_;
  std::string what_;
};

// A caret-window read of `before` characters before the caret and `after`
// after it, with no target range.
FocusedTextReadRequest caretWindowRequest(std::int64_t before, std::int64_t after, bool preferLocalWindow = true);

// The read stands for the field: it exists, is a text field, and on a
// browser text-pattern surface it shows text, a caret other than 0 or a
// selection, or is a verified empty field: a window of the field's text
// was read from offset 0 and holds nothing, with the caret at 0. An empty
// read at 0 without a window is what a browser surface gives whose read
// failed, and stands for nothing.
bool hasUsableTextContext(const std::optional<FocusedTextInfo>& read);

class InjectionOperations {
 public:
  struct Dependencies {
    const TextAutomation& automation;
    TranscriptProcessor& transcript;
    RecentEditLedger& ledger;
    EngineContextLink& engine;
    LoggingService& logging;
  };

  // The caret windows of the refresh and of the caret report.
  static constexpr std::int64_t kContextCharsBefore = 600;
  static constexpr std::int64_t kContextCharsAfter = 400;
  // The longest tail of the text before the caret sent to the engine.
  static constexpr std::size_t kEngineTailChars = 600;

  explicit InjectionOperations(Dependencies deps);

  // Without a request the focused field's info, with one the snapshot's
  // info; a failed read is none.
  QCoro::Task<std::optional<FocusedTextInfo>> readFocusedText(std::optional<FocusedTextReadRequest> request = std::nullopt);
  // Re-reads the field round the caret, re-bases the session on it and
  // reports it to the engine; with `syncEngineTail` also sends the text
  // before the caret as the engine's tail and waits for its reply. None when
  // the field cannot be read usefully; the last confirmed commit id is
  // forgotten otherwise, or becomes `coveredCommitId` when the read holds
  // all of that commit (an action carried out as the commit's last step).
  QCoro::Task<std::optional<FocusedTextInfo>> refreshDestinationContext(bool syncEngineTail = false,
                                                                        Text coveredCommitId = {});
  // Reads round the caret after a write, remembers `commitId` when the
  // injected text stands right before the caret, and reports the caret
  // context after the last confirmed commit. Never fails: a trouble is a
  // warning and none.
  QCoro::Task<std::optional<FocusedTextInfo>> reportCaretContext(Text commitId, Text injectedText);

  // An unconfirmed write may already stand in the document: the whole
  // ledger is cleared and the failure thrown as FailureException, so that
  // nobody retries it or writes behind it. Any other result passes.
  template <class T>
  void throwIfWriteUnverified(const Outcome<T>& result) {
    if (result.ok()) return;
    throwIfUnverifiedFailure(result.failurePtr());
  }

  const Text& lastConfirmedCommitId() const { return lastConfirmedCommitId_; }
  void forgetLastConfirmedCommitId() { lastConfirmedCommitId_.clear(); }

  const TextAutomation& automation() const { return deps_.automation; }
  TranscriptProcessor& transcript() const { return deps_.transcript; }
  RecentEditLedger& ledger() const { return deps_.ledger; }
  LoggingService& logging() const { return deps_.logging; }

 private:
  void throwIfUnverifiedFailure(const FailurePtr& failure);
  QCoro::Task<> syncEngineTailFrom(FocusedTextInfo read);
  void debug(const std::string& message) const;

  Dependencies deps_;
  EngineTailSync tailSync_;
  Text lastConfirmedCommitId_;
};

}  // namespace app
