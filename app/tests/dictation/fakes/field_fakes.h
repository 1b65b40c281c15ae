#pragma once
// Recording forms of the text-field seams that share one text buffer, the
// "field": the orchestrator types commits into it with normal spacing (none
// at the start of the field or of a line, nor before a closing mark; the
// commit's own leading blanks, else one space; line breaks kept) and
// carries out the caret commands of the command tables ("next line", "go to
// end", "new line", ...; the line "next line" opens at the end goes into
// its edit log as a typed break), a reconciled turn's text replaces what the turn
// typed (the blanks at either end of what it typed kept), the applier
// rewrites its ranges after checking the expected text,
// and the text automation reads it (whole or windowed round the caret),
// moves its caret and presses keys on it (Ctrl+Z undoes the last change).
// Every call of the three lands in the field's one list of calls, in order.
// A test scripts failures, and hangs through a gate that holds every call
// until it opens.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/dictation/text_field_seams.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class FakeField {
 public:
  // The text a commit of the turn typed, as field offsets.
  struct TurnSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    // A commit of the turn carried out a caret command: the turn is never
    // replaced.
    bool disqualified = false;
  };

  FakeField() = default;
  explicit FakeField(Text text) : text_(std::move(text)), caret_(static_cast<std::int64_t>(text_.size())) {}

  const Text& text() const { return text_; }
  std::string utf8() const { return toUtf8(text_); }
  std::int64_t caret() const { return caret_; }
  std::int64_t selectionStart() const { return selectionStart_; }
  std::int64_t selectionEnd() const { return selectionEnd_; }
  const std::map<std::int64_t, TurnSpan>& turns() const { return turns_; }

  // Sets the whole text with the caret at `caret` (the end when none); the
  // turns and the undo history are forgotten.
  void reset(Text text, std::optional<std::int64_t> caret = std::nullopt);
  // A collapsed selection at the offset (clamped).
  void placeCaret(std::int64_t offset);
  // Selects [start, end) (clamped); the caret goes to its end.
  void select(std::int64_t start, std::int64_t end);

  // The user-visible edits of the three fakes. Each keeps the caret where a
  // text field would and shifts the tracked turns behind the edit.
  void replace(std::int64_t start, std::int64_t end, const Text& replacement);
  // Types at the caret, over the selection when there is one.
  void typeAtCaret(const Text& text);
  // Starts one step of the undo history: the edits until the next
  // checkpoint are undone together by one Ctrl+Z. The history keeps the
  // inverse edits only (the newest 64 steps), so a long session's typing
  // costs the same per commit.
  void checkpoint();
  // Undoes the last step; false when there is none.
  bool undo();

  // A read as the native text channel gives it: the whole field, or a window
  // of the given sizes round the caret with document offsets.
  FocusedTextInfo read(std::optional<std::int64_t> before, std::optional<std::int64_t> after) const;

  std::map<std::int64_t, TurnSpan>& mutableTurns() { return turns_; }

  // Every call of the fakes over this field, in order.
  std::vector<std::string> calls;
  // Reads report a browser page read through the text pattern.
  bool browserTextPattern = false;

 private:
  // What puts one replace back: [start, start + insertedLength) becomes
  // removedText again.
  struct InverseEdit {
    std::int64_t start = 0;
    std::int64_t insertedLength = 0;
    Text removedText;
  };
  struct UndoStep {
    std::int64_t caret = 0;
    std::vector<InverseEdit> edits;
  };
  static constexpr std::size_t kUndoSteps = 64;

  void applyEdit(std::int64_t start, std::int64_t end, const Text& replacement);

  Text text_;
  std::int64_t caret_ = 0;
  std::int64_t selectionStart_ = 0;
  std::int64_t selectionEnd_ = 0;
  std::map<std::int64_t, TurnSpan> turns_;
  std::deque<UndoStep> undo_;
};

class FakeInjectionOrchestration final : public InjectionOrchestration {
 public:
  explicit FakeInjectionOrchestration(FakeField& field) : field_(field) {}

  // While set and closed, every call waits at it.
  ManualGate* gate = nullptr;
  // The next injection fails with this failure reason, typing nothing.
  std::optional<Text> failNextInjectWith;
  // The next turn replacement fails with this message.
  std::optional<std::string> failNextReconcileWith;
  // The commit ids typed, in order ("anon" for an empty id).
  std::vector<Text> injectedCommitIds;

  QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                std::optional<SessionTurn> turn,
                                                List<std::int64_t> commandPositions) override;
  bool dropLateCommitForReconciledTurn(const SessionTurn& turn, const Text& commitId) override;
  QCoro::Task<Outcome<std::int64_t>> finalizeTurnReplace(List<Macro> macros, Text text, SessionTurn turn,
                                                         bool wordsOnly) override;
  void sealTurn(const SessionTurn& turn) override;
  TranscriptEditLog& transcriptEditLog() override { return editLog_; }

 private:
  // Notes the turn order; a fall of more than 5 below the highest clears
  // the turn tracking, as after a reconnect of the recognition. Turns more
  // than 20 below the highest are forgotten.
  void trackTurnOrder(std::int64_t turnOrder);

  FakeField& field_;
  TranscriptEditLog editLog_;
  std::int64_t highestTurn_ = -1;
  std::set<std::int64_t> reconciledTurns_;
};

// Passes every call on to the field's orchestrator; a test derives from it
// to add to what the typing reports or does.
class ForwardingOrchestrator : public InjectionOrchestration {
 public:
  explicit ForwardingOrchestrator(FakeInjectionOrchestration& typing) : typing_(typing) {}

  QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                std::optional<SessionTurn> turn,
                                                List<std::int64_t> commandPositions) override {
    return typing_.processAndInject(std::move(text), std::move(boundaryKind), std::move(commitId), std::move(macros),
                                    std::move(turn), std::move(commandPositions));
  }
  bool dropLateCommitForReconciledTurn(const SessionTurn& turn, const Text& commitId) override {
    return typing_.dropLateCommitForReconciledTurn(turn, commitId);
  }
  QCoro::Task<Outcome<std::int64_t>> finalizeTurnReplace(List<Macro> macros, Text text, SessionTurn turn,
                                                         bool wordsOnly) override {
    return typing_.finalizeTurnReplace(std::move(macros), std::move(text), std::move(turn), wordsOnly);
  }
  void sealTurn(const SessionTurn& turn) override { typing_.sealTurn(turn); }
  TranscriptEditLog& transcriptEditLog() override { return typing_.transcriptEditLog(); }

 protected:
  FakeInjectionOrchestration& typing_;
};

class FakeRangeEditApplier final : public RangeEditApplication {
 public:
  explicit FakeRangeEditApplier(FakeField& field) : field_(field) {}

  ManualGate* gate = nullptr;
  // The next apply fails for this reason, writing nothing.
  std::optional<VerifiedRangeApplyFailureReason> failNextWith;
  // The labels applied, in order.
  std::vector<Text> labels;

  QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo info, Text label,
                                           RangeApplyOptions options) override;

 private:
  FakeField& field_;
};

class FakeTextAutomation final : public TextAutomationSeam {
 public:
  explicit FakeTextAutomation(FakeField& field) : field_(field) {}

  ManualGate* gate = nullptr;
  // Reads answer none (the native read failed) while set.
  bool readFails = false;
  // Inserts, caret moves and key presses report false while set.
  bool writesFail = false;
  // A read without window sizes gives this window on each side of the
  // caret, as the native reader does for a long field; the whole field
  // when none.
  std::optional<std::int64_t> defaultWindow;
  // The clipboard's plain text: Ctrl+C copies the selection there, Ctrl+V
  // types it at the caret. Ctrl+A selects the whole field, Shift+Left
  // extends the selection to the left.
  std::optional<Text> clipboard;
  // While set, Ctrl+V is carried out only when the next key arrives, with
  // what the clipboard holds then: a program behind a remote window that
  // fetches the clipboard late.
  bool pasteFetchedLater = false;

  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBefore,
                                                                 std::optional<std::int64_t> windowAfter) override;
  QCoro::Task<Outcome<Unit>> insertText(Text text) override;
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t offset) override;
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int virtualKey, bool ctrl, bool shift, bool alt) override;
  QCoro::Task<Outcome<Unit>> simulateKeyPressBatch(int virtualKey, int count, bool shift, bool ctrl) override;

 private:
  // Carries out one chord on the field; keys the fake does not know are
  // only recorded.
  void press(int virtualKey, bool ctrl, bool shift);

  FakeField& field_;
  bool pastePending_ = false;
};

}  // namespace app::test
