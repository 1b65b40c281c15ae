#pragma once
// The overlay side of the pad's round trip. The main side's pad buffer is
// authoritative; the overlay's editor mirrors it: a pushed update goes into
// the editor without being echoed back, and what the user types goes back
// as `scratchpadEdit` 30 ms after the last change, carrying the revision
// and the text it was typed on, so that the buffer can apply it, re-apply
// it next to dictation that came in since, or drop it. The model also owns
// the view's Ctrl shortcuts, the keyboard-focus requests and the focus
// follow, the notices' once-per-opening bookkeeping, and the test of
// whether the user edits in step with the buffer.
//
// The editor is reached through PadEditorSurface (the QML TextArea, a fake
// in tests); its positions are UTF-16 units, the state service's and the
// edit's are code points: the conversion here never splits a surrogate
// pair. Everything runs on the overlay engine's UI loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/restartable_timer.h"
#include "app/core/time/scheduler.h"
#include "app/overlay/view/overlay_state_service.h"
#include "app/scratchpad/richtext/scratchpad_rich_text.h"

namespace app {

// The editor as the model drives it. It reports every change of its text
// or selection (also those the model makes) to PadEditorModel::editorChanged,
// and every change of its focus to PadEditorModel::focusChanged.
class PadEditorSurface {
 public:
  virtual ~PadEditorSurface() = default;
  virtual QString text() const = 0;
  // Negative: no valid selection.
  virtual int selectionStart() const = 0;
  virtual int selectionEnd() const = 0;
  // The text with [start, end) selected, the cursor at `end`.
  virtual void setValue(const QString& text, int start, int end) = 0;
  virtual bool hasFocus() const = 0;
  virtual void takeFocus() = 0;
  virtual void giveUpFocus() = 0;
  // The formatting changed apart from the text: draw it again.
  virtual void repaintFormatting() {}
};

// The editor's text with its selection, in UTF-16 units.
struct PadEditorValue {
  QString text;
  int start = 0;
  int end = 0;
  bool operator==(const PadEditorValue&) const = default;
};

struct PadEditorModelDeps {
  OverlayStateService& state;
  Scheduler& scheduler;
  // The plain-text clipboard; read gives empty when it holds no text.
  std::function<void(const QString&)> writeClipboard;
  std::function<QString()> readClipboard;
  // Where a failed request's line goes.
  std::function<void(const std::string&)> log;
};

class PadEditorModel {
 public:
  static constexpr std::chrono::milliseconds kSendDelay{30};
  static constexpr std::chrono::milliseconds kSpuriousClearWindow{150};

  explicit PadEditorModel(PadEditorModelDeps deps);
  ~PadEditorModel() { *alive_ = false; }
  PadEditorModel(const PadEditorModel&) = delete;
  PadEditorModel& operator=(const PadEditorModel&) = delete;

  // The editor the model drives; null: none shown.
  void attach(PadEditorSurface* surface);

  // After every change of the overlay state: the pushed text into the
  // editor, the focus rules and the notices.
  void stateChanged();
  void editorChanged();
  void focusChanged(bool focused);
  // Qt key code and modifiers of a press; true when the model handled it.
  bool keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

  bool padOpen() const;
  bool editPending() const { return sendTimer_.pending(); }
  // The user is editing in step with the buffer: the scroll-follow stays
  // still.
  bool editingInStep() const;
  // The notices shown during this opening.
  bool noFieldNoticeShown() const { return noFieldNoticeShown_; }
  bool resizeHintShown() const { return resizeHintShown_; }
  // A notice's close button: hidden at once, reported once per opening.
  void dismissNotice(const std::string& key);
  // The pushed formatting carried onto `text` (the editor's): one style
  // code per UTF-16 unit; empty when the pad has no formatting. Typed
  // characters take the style of the one before them.
  std::vector<std::int32_t> formattingOver(const QString& text);
  bool formatted() const { return formatting_.has_value(); }

 private:
  PadEditorValue surfaceValue() const;
  std::optional<PadEditorValue> pushedValue() const;
  void applyPushed();
  void takeFormatting();
  void putIntoEditor(const PadEditorValue& value);
  void sendEdit();
  void followFocus();
  void bookNotices();
  void reset();
  void reportNotice(const std::string& key);
  // Sends a request without waiting; a failure is the line "[Lumora]
  // <name> failed: <message>".
  void run(std::string name, std::function<QCoro::Task<Outcome<Unit>>()> request);

  PadEditorModelDeps deps_;
  PadEditorSurface* surface_ = nullptr;
  DetachedTasks tasks_;
  RestartableTimer sendTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool applying_ = false;
  // A key press, cut or paste since the last pushed update: an empty
  // editor is then the user's doing, never a spurious clear.
  bool userEdited_ = false;

  // The edit tracker.
  std::optional<PadEditorValue> lastApplied_;
  std::optional<std::int64_t> baseRevision_;
  std::optional<std::u32string> lastSentText_;
  std::chrono::milliseconds appliedAt_{0};

  // The last pushed style codes taken over, the formatting over the text
  // they came with, and that formatting as last carried onto the editor's
  // text. Always carried from the pushed text, so that nothing is lost on
  // the way through an older editor text.
  std::optional<std::vector<std::int64_t>> takenStyles_;
  std::optional<ScratchpadRichText> formatting_;
  std::optional<ScratchpadRichText> carried_;

  // The focus follow.
  bool seen_ = false;
  std::u32string seenText_;
  std::optional<std::pair<std::int64_t, std::int64_t>> seenSelection_;

  // The notices of this opening.
  bool noticesInitialised_ = false;
  bool noFieldNoticeShown_ = false;
  bool resizeHintShown_ = false;
  std::set<std::string, std::less<>> reported_;
};

}  // namespace app
