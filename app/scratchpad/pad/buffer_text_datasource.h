#pragma once
// The pad's text as the main engine holds it: the authoritative copy of the
// scratchpad's text, caret, selection, revision and undo history. It is a
// text target (dictation writes into it while the pad takes dictation) and
// the model the overlay's pad editor mirrors: the controller pushes the
// text whenever the revision moves, and the editor's own edits come back
// through applyPadEdit, applied directly while they still sit on the
// current revision and re-applied next to what changed since otherwise.
//
// Offsets are code points (the module's Text unit); the overlay converts
// its editor's UTF-16 positions at its own edge. Every offset is clamped,
// none fails. Everything runs on the UI thread and completes at once; a
// key batch raises the undo-group depth so that the presses make one step.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/injection/automation/text_datasource.h"
#include "app/placeholders/macro_mode_control.h"
#include "app/scratchpad/scratchpad_seams.h"
#include "app/targets/macro_mode_routing.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;

// One undo step: the whole state before the change.
struct PadUndoEntry {
  std::int64_t caret = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text text;
  bool operator==(const PadUndoEntry&) const = default;
};

// One publication of the pad's text. `fromUser` only for an edit typed in
// the overlay; `reset` when the text was replaced wholesale (cleared, or
// loaded from a field), which passive learning must not take as typing.
struct PadTextChange {
  bool fromUser = false;
  bool reset = false;
  Text text;
  bool operator==(const PadTextChange&) const = default;
};

// The system clipboard's plain text. `write` and `read` throw on a
// failure; `read` gives none when the clipboard holds no text.
struct PadClipboard {
  std::function<void(const Text&)> write;
  std::function<std::optional<Text>()> read;
};

// The QClipboard of the running application.
PadClipboard systemPadClipboard();

struct BufferTextDatasourceDeps {
  // The text target of the focused EHR field, looked up at each macro-mode
  // or Tab-interception switch; null: none.
  std::function<std::shared_ptr<TextDatasource>()> ehrTarget;
  PadClipboard clipboard;
  LoggingService& logging;
};

class BufferTextDatasource final : public TextDatasource, public PadBuffer, public MacroModeSwitches {
 public:
  static constexpr std::string_view kFocusKey = "buffer:overlay-dictation-surface";
  static constexpr std::size_t kHistoryLimit = 100;

  explicit BufferTextDatasource(BufferTextDatasourceDeps deps);
  BufferTextDatasource(const BufferTextDatasource&) = delete;
  BufferTextDatasource& operator=(const BufferTextDatasource&) = delete;

  // Closes both streams: nothing more is published.
  void dispose();

  // Own operations.
  Text text() const override { return text_; }
  std::int64_t caret() const { return caret_; }
  std::int64_t selectionStart() const override { return start_; }
  std::int64_t selectionEnd() const override { return end_; }
  std::int64_t revision() const override { return revision_; }
  std::int64_t historyGeneration() const { return generation_; }
  const std::vector<PadUndoEntry>& history() const { return history_; }
  void clear() override;
  void loadText(const Text& text) override;
  void replaceRange(std::int64_t start, std::int64_t end, const Text& text);
  // The overlay's edit; see the file comment. No base revision: applied
  // directly.
  void applyPadEdit(const Text& text, std::int64_t selectionStart, std::int64_t selectionEnd,
                    std::optional<std::int64_t> baseRevision, std::optional<Text> baseText) override;
  void undo();
  void resetHistory();
  void notifyChanged(bool reset = false);
  uiruntime::ListenerId listenChanged(std::function<void()> listener) override {
    return changed_.add(std::move(listener));
  }
  void stopListeningChanged(uiruntime::ListenerId id) override { changed_.remove(id); }
  uiruntime::ListenerId listenTextChanges(std::function<void(const PadTextChange&)> listener) {
    return textChanges_.add(std::move(listener));
  }
  void stopListeningTextChanges(uiruntime::ListenerId id) { textChanges_.remove(id); }

  // PadBuffer's synchronous forms.
  void select(std::int64_t start, std::int64_t end) override;
  bool setCaret(std::int64_t offset) override;
  bool replaceSelectedText(const Text& text) override;

  // TextDatasource.
  std::string_view typeName() const override { return "BufferTextDatasource"; }
  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) override;
  // Also the switches an abandoned macro turns off.
  QCoro::Task<bool> setTabInterceptActive(bool active) override;
  QCoro::Task<bool> setMacroMode(bool active) override;
  // The pad has no fields to move between: false.
  QCoro::Task<bool> tabNavigate(bool forward) override;
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                 std::optional<std::int64_t> windowAfterChars,
                                                                 bool preferLocalWindow) override;
  QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) override;
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery query) override;
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool forward, int maxPasses,
                                                                       int windowAfterChars,
                                                                       int windowBeforeChars) override;
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override;
  QCoro::Task<bool> replaceSelection(Text text) override;
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) override;
  QCoro::Task<bool> moveCaretTo(std::int64_t position) override;
  QCoro::Task<bool> collapseSelectionToEnd() override;
  QCoro::Task<bool> applyShortPunctuationKeys(Text text) override;
  QCoro::Task<bool> saveFocusedWindow() override;
  QCoro::Task<bool> restoreFocusedWindow() override;
  QCoro::Task<bool> insertText(Text text) override;
  QCoro::Task<bool> setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) override;
  // The pad's formatting is the controller's: none.
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override;
  QCoro::Task<bool> sendKeys(Text text) override;

 private:
  PadUndoEntry snapshot() const;
  // Records `before` unless nothing changed or a batch runs.
  void offerHistory(PadUndoEntry before);
  void publish(bool fromUser, bool reset);
  void insertAtSelection(const Text& text);
  void applyDirect(const Text& text, std::int64_t start, std::int64_t end);
  bool pressKey(int vkCode, bool ctrl, bool shift, bool alt);
  void moveTo(std::int64_t position, bool extend);
  bool copySelection();
  FocusedTextInfo focusedTextInfo(std::optional<Text> nativeSelectedText = std::nullopt) const;
  std::int64_t clamp(std::int64_t position) const;

  BufferTextDatasourceDeps deps_;
  Text text_;
  std::int64_t caret_ = 0;
  std::int64_t start_ = 0;
  std::int64_t end_ = 0;
  Text lastNotified_;
  std::int64_t revision_ = 0;
  std::vector<PadUndoEntry> history_;
  std::int64_t generation_ = 0;
  int undoGroupDepth_ = 0;
  // The macro-mode and Tab-interception switches reach the EHR field's
  // target; an "off" goes where the last "on" went.
  TextDatasourceRouter armed_;
  bool closed_ = false;
  uiruntime::Listeners<> changed_;
  uiruntime::Listeners<PadTextChange> textChanges_;
};

// Where an overlay edit lands in a buffer whose text moved on since the
// edit's base: the difference between base and edit re-applied at the
// offset that fits best, with the edit's selection mapped into the result.
// None: the removed part no longer occurs in the buffer, or two offsets
// fit it equally well (the edit's place is no longer known).
struct PadRebase {
  Text text;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  bool operator==(const PadRebase&) const = default;
};
std::optional<PadRebase> rebasePadEdit(TextView buffer, TextView base, TextView edit, std::int64_t selectionStart,
                                       std::int64_t selectionEnd);

}  // namespace app
