#pragma once
// What the dictation side uses of the focused text field: the injection
// orchestrator that types commits and replaces reconciled turns, the
// verified applier that rewrites ranges of the field (Flow fills,
// contextual edits and their undos), and the text-automation reads, caret
// moves and key presses. The program passes its native forms; tests pass
// the shared field fakes; the null orchestrator and text automation report
// that no text field is there. Every call runs on the UI thread; a call may
// take as long as the native side does, so callers that must not stall
// bound their wait.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/dictation/range_edit.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/range_edit/range_apply_records.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/macro_records.h"

namespace app {

// Virtual-key codes of the keys the dictation side presses.
namespace virtual_key {
inline constexpr int kBackspace = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kEnter = 0x0D;
inline constexpr int kEnd = 0x23;
inline constexpr int kHome = 0x24;
inline constexpr int kLeft = 0x25;
inline constexpr int kRight = 0x27;
inline constexpr int kDelete = 0x2E;
inline constexpr int kZ = 0x5A;
}  // namespace virtual_key

// A recognition turn: the engine numbers turns from 0 in every session, so
// a turn is its session's (the engine's session id) and its number there.
struct SessionTurn {
  Text session{};
  std::int64_t order = 0;
};

class InjectionOrchestration {
 public:
  virtual ~InjectionOrchestration() = default;

  // Types `text` into the focused field at the caret, carrying out the
  // built-in voice commands in it and expanding spoken macros. Ordinary
  // failures come back as a result with success false, never as a throw.
  virtual QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId,
                                                        List<Macro> macros, std::optional<SessionTurn> turn,
                                                        List<std::int64_t> commandPositions) = 0;

  // True when the turn was already reconciled, so the late commit must not
  // be typed. Keeps the turn-order tracking up to date either way.
  virtual bool dropLateCommitForReconciledTurn(const SessionTurn& turn, const Text& commitId) = 0;

  // Replaces what the turn's commits typed with `text`; the change in
  // length in characters, or a failure with a message. A turn that executed
  // action commands or a macro, or that has no tracked commits, is skipped
  // with change 0. Records the pending reconciled turn and the deletions it
  // made in the transcript edit log.
  virtual QCoro::Task<Outcome<std::int64_t>> finalizeTurnReplace(List<Macro> macros, Text text, SessionTurn turn,
                                                                 bool wordsOnly) = 0;

  // Forgets the turn as a reconcile candidate (its text already matches).
  virtual void sealTurn(const SessionTurn& turn) = 0;

  // What the last injection or turn replacement did besides typing the
  // commit; the controller takes its lists.
  virtual TranscriptEditLog& transcriptEditLog() = 0;
};

class RangeEditApplication {
 public:
  virtual ~RangeEditApplication() = default;

  // Applies the edits, planned on the read `baselineInfo`, as one
  // coordinated edit labelled "rangeApply[<label>]", writing each only into
  // a verified selection. Never throws.
  virtual QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo baselineInfo,
                                                   Text label, RangeApplyOptions options) = 0;
};

class TextAutomationSeam {
 public:
  virtual ~TextAutomationSeam() = default;

  // Reads the focused field: the whole field, or a window of the given
  // number of characters before and after the caret. None when the read
  // failed.
  virtual QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(
      std::optional<std::int64_t> windowBefore = std::nullopt,
      std::optional<std::int64_t> windowAfter = std::nullopt) = 0;
  // Types the text at the caret.
  virtual QCoro::Task<Outcome<Unit>> insertText(Text text) = 0;
  // Puts the caret at a document offset.
  virtual QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t offset) = 0;
  virtual QCoro::Task<Outcome<Unit>> simulateKeyPress(int virtualKey, bool ctrl, bool shift, bool alt) = 0;
  // The chord `count` times in one native call where the target supports
  // it, else one press at a time.
  virtual QCoro::Task<Outcome<Unit>> simulateKeyPressBatch(int virtualKey, int count, bool shift, bool ctrl) = 0;
  // The current datasource's samples of the foreground application per
  // application name; none for a datasource that does not sample. May throw.
  virtual std::vector<std::pair<std::string, std::int64_t>> collectForegroundAppSamples() { return {}; }
};

class NullInjectionOrchestration final : public InjectionOrchestration {
 public:
  // The overrides are plain functions over parameterless coroutines:
  // g++ 12 mishandles a coroutine's unnamed parameters.
  QCoro::Task<InjectionResult> processAndInject(Text, Text, Text, List<Macro>, std::optional<SessionTurn>,
                                                List<std::int64_t>) override {
    return noFieldResult();
  }
  bool dropLateCommitForReconciledTurn(const SessionTurn&, const Text&) override { return false; }
  QCoro::Task<Outcome<std::int64_t>> finalizeTurnReplace(List<Macro>, Text, SessionTurn, bool) override {
    return unchanged();
  }
  void sealTurn(const SessionTurn&) override {}
  TranscriptEditLog& transcriptEditLog() override { return log_; }

 private:
  static QCoro::Task<InjectionResult> noFieldResult() {
    co_return InjectionResult(InjectionResultFields{.error = Text(U"No text field"), .failureReason = Text()});
  }
  static QCoro::Task<Outcome<std::int64_t>> unchanged() { co_return std::int64_t{0}; }
  TranscriptEditLog log_;
};

class NullTextAutomationSeam final : public TextAutomationSeam {
 public:
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t>,
                                                                 std::optional<std::int64_t>) override {
    return noRead();
  }
  QCoro::Task<Outcome<Unit>> insertText(Text) override { return noField(); }
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t) override { return noField(); }
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int, bool, bool, bool) override { return noField(); }
  QCoro::Task<Outcome<Unit>> simulateKeyPressBatch(int, int, bool, bool) override { return noField(); }

 private:
  static QCoro::Task<std::optional<FocusedTextInfo>> noRead() { co_return std::nullopt; }
  static QCoro::Task<Outcome<Unit>> noField() { co_return makeFailure<TextAutomationFailure>("No text field"); }
};

}  // namespace app
