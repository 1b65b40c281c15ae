#include "app/overlay/pad/pad_editor_model.h"

#include <algorithm>
#include <utility>

#include "app/overlay/view/pill_models.h"
#include "app/store/records/text.h"

namespace app {
namespace {

int toUnits(const std::u32string& text, std::int64_t codePoints) {
  return static_cast<int>(utf16Offset(text, codePoints));
}

}  // namespace

PadEditorModel::PadEditorModel(PadEditorModelDeps deps) : deps_(std::move(deps)), sendTimer_(deps_.scheduler) {}

void PadEditorModel::attach(PadEditorSurface* surface) {
  surface_ = surface;
  lastApplied_.reset();
  // A new editor draws the pushed formatting afresh.
  takenStyles_.reset();
  if (surface_ != nullptr) stateChanged();
}

bool PadEditorModel::padOpen() const { return deps_.state.view() == OverlayView::scratchpad; }

void PadEditorModel::run(std::string name, std::function<QCoro::Task<Outcome<Unit>>()> request) {
  tasks_.spawn([log = deps_.log, name = std::move(name), request = std::move(request)]() -> QCoro::Task<> {
    auto call = request();
    const Outcome<Unit> outcome = co_await call;
    if (!outcome.ok() && log) log("[Lumora] " + name + " failed: " + toUtf8(outcome.failure().message()));
  });
}

PadEditorValue PadEditorModel::surfaceValue() const {
  return PadEditorValue{.text = surface_->text(), .start = surface_->selectionStart(), .end = surface_->selectionEnd()};
}

std::optional<PadEditorValue> PadEditorModel::pushedValue() const {
  const std::u32string& text = deps_.state.transcript();
  const int length = toUnits(text, static_cast<std::int64_t>(text.size()));
  PadEditorValue value{.text = QString::fromStdU32String(text), .start = length, .end = length};
  if (const auto selection = deps_.state.selection()) {
    value.start = std::clamp(toUnits(text, selection->first), 0, length);
    value.end = std::clamp(toUnits(text, selection->second), 0, length);
  }
  return value;
}

void PadEditorModel::reset() {
  sendTimer_.cancel();
  lastApplied_.reset();
  baseRevision_.reset();
  lastSentText_.reset();
  seen_ = false;
  seenText_.clear();
  seenSelection_.reset();
  noticesInitialised_ = false;
  noFieldNoticeShown_ = false;
  resizeHintShown_ = false;
  reported_.clear();
  userEdited_ = false;
  takenStyles_.reset();
  formatting_.reset();
  carried_.reset();
}

void PadEditorModel::stateChanged() {
  if (!padOpen()) {
    reset();
    return;
  }
  if (surface_ == nullptr) return;
  if ((deps_.state.transferring() || deps_.state.padFlowActive()) && surface_->hasFocus()) surface_->giveUpFocus();
  applyPushed();
  followFocus();
  bookNotices();
}

void PadEditorModel::putIntoEditor(const PadEditorValue& value) {
  applying_ = true;
  surface_->setValue(value.text, value.start, value.end);
  applying_ = false;
}

void PadEditorModel::takeFormatting() {
  const std::optional<std::vector<std::int64_t>>& styles = deps_.state.styledText();
  if (styles == takenStyles_) return;
  takenStyles_ = styles;
  if (styles) {
    // Kept over the pushed text: carried onto whatever the editor holds
    // when it is drawn.
    std::vector<std::int32_t> codes;
    codes.reserve(styles->size());
    for (const std::int64_t code : *styles) codes.push_back(static_cast<std::int32_t>(code));
    formatting_ = ScratchpadRichText(deps_.state.transcript(), std::move(codes));
  } else {
    formatting_.reset();
  }
  carried_.reset();
  surface_->repaintFormatting();
}

std::vector<std::int32_t> PadEditorModel::formattingOver(const QString& text) {
  if (!formatting_) return {};
  const Text points = text.toStdU32String();
  if (!carried_ || carried_->text() != points) {
    carried_ = ScratchpadRichText(points, formatting_->rebaseOnto(points).styles());
  }
  std::vector<std::int32_t> units;
  units.reserve(static_cast<std::size_t>(text.size()));
  const std::vector<std::int32_t>& styles = carried_->styles();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::int32_t style = i < styles.size() ? styles[i] : 0;
    units.push_back(style);
    if (points[i] > 0xFFFF) units.push_back(style);
  }
  return units;
}

void PadEditorModel::applyPushed() {
  takeFormatting();
  const std::optional<PadEditorValue> pushed = pushedValue();
  if (!pushed || pushed == lastApplied_) return;
  if (sendTimer_.pending()) {
    // The waiting edit was typed on the old base: it goes first.
    sendTimer_.cancel();
    sendEdit();
  }
  if (surfaceValue() != *pushed) putIntoEditor(*pushed);
  lastApplied_ = pushed;
  baseRevision_ = deps_.state.bufferRevision();
  lastSentText_.reset();
  appliedAt_ = deps_.state.now();
  userEdited_ = false;
}

void PadEditorModel::editorChanged() {
  if (applying_ || surface_ == nullptr || !padOpen()) return;
  const PadEditorValue value = surfaceValue();
  if (value == lastApplied_) return;
  // An editor that empties itself right after an update (a re-created
  // text item) gets the text back; an emptying the user made with a key,
  // a cut or a paste is sent like any edit. Ctrl+A and Delete within
  // 150 ms of a push (pushes come every few words while dictating) would
  // otherwise put the deleted text back and never send the deletion.
  if (value.text.isEmpty() && lastApplied_ && !lastApplied_->text.isEmpty() && !userEdited_ &&
      deps_.state.now() - appliedAt_ < kSpuriousClearWindow) {
    putIntoEditor(*lastApplied_);
    return;
  }
  sendTimer_.start(kSendDelay, [this] { sendEdit(); });
}

void PadEditorModel::sendEdit() {
  if (surface_ == nullptr || !padOpen()) return;
  const QString text = surface_->text();
  const std::u32string points = text.toStdU32String();
  const std::int64_t length = static_cast<std::int64_t>(points.size());
  std::int64_t start = length;
  std::int64_t end = length;
  if (surface_->selectionStart() >= 0 && surface_->selectionEnd() >= 0) {
    const int low = std::min(surface_->selectionStart(), surface_->selectionEnd());
    const int high = std::max(surface_->selectionStart(), surface_->selectionEnd());
    start = codePointOffset(points, low);
    end = codePointOffset(points, high);
  }
  std::optional<std::u32string> baseText = lastSentText_;
  if (!baseText && lastApplied_) baseText = lastApplied_->text.toStdU32String();
  lastSentText_ = points;
  OverlayStateService::PadEdit edit{.text = points,
                                    .selectionStart = start,
                                    .selectionEnd = end,
                                    .baseRevision = baseRevision_,
                                    .baseText = std::move(baseText)};
  OverlayStateService& state = deps_.state;
  run("scratchpadEdit", [&state, edit = std::move(edit)] { return state.requestPadEdit(edit); });
}

void PadEditorModel::focusChanged(bool focused) {
  OverlayStateService& state = deps_.state;
  if (focused) {
    run("requestKeyboardFocus", [&state] { return state.requestKeyboardFocus(); });
  } else {
    run("releaseKeyboardFocus", [&state] { return state.releaseKeyboardFocus(); });
  }
}

bool PadEditorModel::keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  if (surface_ == nullptr || !padOpen() || autoRepeat) return false;
  const bool ctrlOnly = modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::ShiftModifier) &&
                        !modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::MetaModifier);
  if (!ctrlOnly || (key != Qt::Key_C && key != Qt::Key_X && key != Qt::Key_V && key != Qt::Key_A)) {
    // Any other key may edit (Delete, Backspace, a letter): what it does
    // to the text is the user's.
    userEdited_ = true;
    return false;
  }
  const QString text = surface_->text();
  const int low = std::min(surface_->selectionStart(), surface_->selectionEnd());
  const int high = std::max(surface_->selectionStart(), surface_->selectionEnd());
  const bool selected = low >= 0 && high > low && high <= text.size();
  const bool transferring = deps_.state.transferring();
  switch (key) {
    case Qt::Key_C:
      if (selected && deps_.writeClipboard) deps_.writeClipboard(text.mid(low, high - low));
      break;
    case Qt::Key_X:
      if (!transferring && selected) {
        if (deps_.writeClipboard) deps_.writeClipboard(text.mid(low, high - low));
        userEdited_ = true;
        surface_->setValue(text.left(low) + text.mid(high), low, low);
      }
      break;
    case Qt::Key_V: {
      const QString pasted = deps_.readClipboard ? deps_.readClipboard() : QString();
      if (!transferring && !pasted.isEmpty()) {
        // A selection that has no place (a negative end) is the caret at
        // the text's end.
        const int length = static_cast<int>(text.size());
        const bool placed = low >= 0;
        const int from = placed ? std::clamp(low, 0, length) : length;
        const int to = placed ? std::clamp(high, from, length) : length;
        const int caret = from + static_cast<int>(pasted.size());
        userEdited_ = true;
        surface_->setValue(text.left(from) + pasted + text.mid(to), caret, caret);
      }
      break;
    }
    case Qt::Key_A:
      if (!transferring && !text.isEmpty()) surface_->setValue(text, 0, static_cast<int>(text.size()));
      break;
    default:
      break;
  }
  return true;
}

void PadEditorModel::followFocus() {
  const std::optional<std::pair<std::int64_t, std::int64_t>> selection = deps_.state.selection();
  const std::u32string& text = deps_.state.transcript();
  const bool firstSeen = !seen_;
  const bool sameText = seen_ && text == seenText_;
  const bool moved = selection != seenSelection_;
  seenText_ = text;
  seenSelection_ = selection;
  if (!selection || selection->first < 0 || selection->second < 0) return;
  // The pad's first state is the first with a selection: the main side
  // opens the pad before it pushes the text.
  seen_ = true;
  if (deps_.state.padFlowActive() || deps_.state.transferring() || surface_->hasFocus()) return;
  const bool empty = selection->first == selection->second;
  const bool ehr = deps_.state.ehrScratchpad();
  if (!ehr && empty) return;
  if ((ehr && firstSeen) || (moved && (!empty || sameText))) surface_->takeFocus();
}

void PadEditorModel::bookNotices() {
  if (noticesInitialised_) return;
  noticesInitialised_ = true;
  const auto& seen = deps_.state.seenNotices();
  // "No text field was selected" is not shown over a field that was: it
  // waits, unseen, for an opening with no field to take the dictation.
  const bool overField = deps_.state.padOpenedOverField();
  noFieldNoticeShown_ = !overField && !seen.contains(kNoFieldNoticeKey);
  resizeHintShown_ = !seen.contains(kResizeHintKey);
  for (const std::string_view key : {kNoFieldNoticeKey, kResizeHintKey}) {
    if (seen.contains(key) || (key == kNoFieldNoticeKey && overField)) continue;
    // After the frame that shows it, and only while the pad is still up.
    deps_.scheduler.after(std::chrono::milliseconds(0), [this, alive = alive_, key = std::string(key)] {
      if (*alive && padOpen() && surface_ != nullptr) reportNotice(key);
    });
  }
}

void PadEditorModel::reportNotice(const std::string& key) {
  if (!reported_.insert(key).second) return;
  OverlayStateService& state = deps_.state;
  run("scratchpadTipSeen", [&state, key] { return state.requestTipSeen(key); });
}

void PadEditorModel::dismissNotice(const std::string& key) {
  if (key == kNoFieldNoticeKey) noFieldNoticeShown_ = false;
  if (key == kResizeHintKey) resizeHintShown_ = false;
  if (padOpen()) reportNotice(key);
}

bool PadEditorModel::editingInStep() const {
  if (surface_ == nullptr || !padOpen() || !surface_->hasFocus()) return false;
  const std::optional<PadEditorValue> pushed = pushedValue();
  const PadEditorValue current = surfaceValue();
  return pushed && current.start >= 0 && current.end >= 0 && current.text == pushed->text &&
         current.start == pushed->start && current.end == pushed->end;
}

}  // namespace app
