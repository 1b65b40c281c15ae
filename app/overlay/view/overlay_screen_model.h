#pragma once
// What the overlay screen's QML reads and does: the state service's fields
// in the screen's terms (the pill's view, the cards shown, the transcript's
// runs in UTF-16 units), the level meter's bars, the window drag, the
// window opacity and the report of the visible content's extent. Requests
// start through the state service and are not awaited; a failure is one
// line: "[Lumora] <name> failed: <why>".
#include <QObject>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/restartable_timer.h"
#include "app/overlay/pad/pad_editor_bridge.h"
#include "app/overlay/view/overlay_state_service.h"
#include "app/overlay/view/pad_hover.h"
#include "app/overlay/view/pad_text_height.h"
#include "app/overlay/view/pill_models.h"

namespace app {

struct OverlayScreenModelDeps {
  OverlayStateService& state;
  // The overlay engine's debug output.
  std::function<void(const std::string&)> log;
  LevelMeterModel::Random random;
};

class OverlayScreenModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString pillView READ pillView NOTIFY changed)
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(QString processingText READ processingText NOTIFY changed)
  Q_PROPERTY(bool processingError READ processingError NOTIFY changed)
  Q_PROPERTY(QString flowState READ flowState NOTIFY changed)
  Q_PROPERTY(QString shownFlowState READ shownFlowState NOTIFY changed)
  Q_PROPERTY(bool transferring READ transferring NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString warningText READ warningText NOTIFY changed)
  Q_PROPERTY(QString tipText READ tipText NOTIFY changed)
  Q_PROPERTY(bool hasOutage READ hasOutage NOTIFY changed)
  Q_PROPERTY(QString outageMessage READ outageMessage NOTIFY changed)
  Q_PROPERTY(bool outageSevere READ outageSevere NOTIFY changed)
  Q_PROPERTY(bool outageHasStatusPage READ outageHasStatusPage NOTIFY changed)
  Q_PROPERTY(bool padOpen READ padOpen NOTIFY changed)
  Q_PROPERTY(bool mainCardShown READ mainCardShown NOTIFY changed)
  Q_PROPERTY(bool secondFlowShown READ secondFlowShown NOTIFY changed)
  Q_PROPERTY(QString headerLabel READ headerLabel NOTIFY changed)
  Q_PROPERTY(QString transcript READ transcript NOTIFY changed)
  // UTF-16 offsets; -1 without a selection.
  Q_PROPERTY(int selectionStart READ selectionStart NOTIFY changed)
  Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY changed)
  // Each {text, style}: style "plain", "selection" or "macro".
  Q_PROPERTY(QVariantList transcriptRuns READ transcriptRuns NOTIFY changed)
  Q_PROPERTY(QString secondFlowState READ secondFlowState NOTIFY changed)
  Q_PROPERTY(QString secondFlowLabel READ secondFlowLabel NOTIFY changed)
  Q_PROPERTY(QVariantList secondFlowRuns READ secondFlowRuns NOTIFY changed)
  Q_PROPERTY(double windowOpacity READ windowOpacity NOTIFY changed)
  // Physical pixels; -1 until the desktop program sent it.
  Q_PROPERTY(double defaultWindowWidth READ defaultWindowWidth NOTIFY changed)
  Q_PROPERTY(QString learnNotice READ learnNotice NOTIFY changed)
  Q_PROPERTY(bool learnPaused READ learnPaused NOTIFY changed)
  Q_PROPERTY(int learnDurationMs READ learnDurationMs NOTIFY changed)
  // The countdown bar: where it stands now (0..1) and the time it still
  // runs (none while paused).
  Q_PROPERTY(double learnProgress READ learnProgress NOTIFY changed)
  Q_PROPERTY(int learnProgressMs READ learnProgressMs NOTIFY changed)
  Q_PROPERTY(QString nudgeSession READ nudgeSession NOTIFY changed)
  Q_PROPERTY(bool nudgeAnswered READ nudgeAnswered NOTIFY changed)
  Q_PROPERTY(bool formOpen READ formOpen NOTIFY changed)
  Q_PROPERTY(QString formSentiment READ formSentiment NOTIFY changed)
  Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
  Q_PROPERTY(bool submitFailed READ submitFailed NOTIFY changed)
  Q_PROPERTY(QList<qreal> levels READ levels NOTIFY levelsChanged)
  Q_PROPERTY(bool levelClockRunning READ levelClockRunning NOTIFY levelsChanged)
  // The microphone's level as a screen reader reads the meter: the
  // amplitude in percent while recording, 0 otherwise.
  Q_PROPERTY(int levelPercent READ levelPercent NOTIFY changed)
  // The scratchpad panel's editor round trip and notices.
  Q_PROPERTY(QObject* padEditor READ padEditor CONSTANT)
  Q_PROPERTY(bool plainTransfer READ plainTransfer NOTIFY changed)
  // The pad's anchor when it sits exactly on it ("" when it was dragged
  // away or is not known), and its appearance's name.
  Q_PROPERTY(QString padAnchor READ padAnchor NOTIFY changed)
  Q_PROPERTY(QString padAppearance READ padAppearance NOTIFY changed)
  // Counts the pad text area's own changes of height (a shrink that came
  // due): a binding over padTextAreaHeight reads it to be evaluated again.
  Q_PROPERTY(int padHeightRevision READ padHeightRevision NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds kAppearancePreview{1500};

  explicit OverlayScreenModel(OverlayScreenModelDeps deps, QObject* parent = nullptr);
  ~OverlayScreenModel() override { *alive_ = false; }
  // A failure escaping one of the requests it started.
  void setFailureHook(DetachedTasks::FailureHook hook) { tasks_.setFailureHook(std::move(hook)); }

  QString pillView() const;
  bool active() const;
  QString processingText() const;
  bool processingError() const;
  QString flowState() const;
  QString shownFlowState() const;
  bool transferring() const { return state_.transferring(); }
  QString errorText() const;
  QString warningText() const;
  QString tipText() const;
  bool hasOutage() const { return state_.outage().has_value(); }
  QString outageMessage() const;
  bool outageSevere() const;
  bool outageHasStatusPage() const;
  bool padOpen() const { return state_.view() == OverlayView::scratchpad; }
  bool mainCardShown() const;
  bool secondFlowShown() const;
  QString headerLabel() const;
  QString transcript() const;
  int selectionStart() const;
  int selectionEnd() const;
  QVariantList transcriptRuns() const;
  QString secondFlowState() const;
  QString secondFlowLabel() const;
  QVariantList secondFlowRuns() const;
  double windowOpacity() const;
  double defaultWindowWidth() const { return state_.defaultWidth().value_or(-1.0); }
  QString learnNotice() const;
  bool learnPaused() const { return state_.learnPaused(); }
  int learnDurationMs() const { return static_cast<int>(state_.learnDurationMs()); }
  double learnProgress() const;
  int learnProgressMs() const;
  QString nudgeSession() const;
  bool nudgeAnswered() const { return state_.nudgeAnswered(); }
  bool formOpen() const { return state_.formOpen(); }
  QString formSentiment() const;
  bool submitting() const { return state_.submitting(); }
  bool submitFailed() const { return state_.submitFailed(); }
  QList<qreal> levels() const;
  bool levelClockRunning() const { return meter_.clockRunning(); }
  int levelPercent() const;
  QObject* padEditor() { return &padEditor_; }
  bool plainTransfer() const { return state_.plainTextTransferOffered(); }
  QString padAnchor() const;
  QString padAppearance() const;
  // The pad window's opacity for an appearance named as the picker names it.
  Q_INVOKABLE double appearanceOpacity(const QString& name) const;
  // The pad window's placement as the desktop program last gave it.
  void setPadPlacement(std::optional<OverlayPlacement> placement);

  Q_INVOKABLE void start();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void openStatusPage();
  // The screen's raw pointer listener, in logical pixels.
  Q_INVOKABLE void pointerDown(double x, double y) { drag_.pointerDown(x, y); }
  Q_INVOKABLE void pointerMove(double x, double y) { drag_.pointerMove(x, y); }
  Q_INVOKABLE void pointerUp() { drag_.pointerUp(); }
  // A button's press: it never goes on to drag the window.
  Q_INVOKABLE void disarmDrag() { drag_.disarm(); }
  Q_INVOKABLE void skipNextPress() { drag_.skipNextPress(); }
  // After a frame of the screen.
  Q_INVOKABLE void syncOpacity();
  // Each box {x, y, width, height, laidOut} in the view's logical pixels.
  Q_INVOKABLE void reportExtent(const QVariantList& boxes, double viewWidth, double viewHeight, double dpr);
  // Everything the pill view draws, for the window's shape.
  Q_INVOKABLE void reportShape(const QVariantList& boxes, double viewWidth, double viewHeight, double dpr);
  // The cards' width for the available width, with the default window
  // width (negative: unknown) the binding depends on.
  Q_INVOKABLE double cardWidth(double availableWidth, double dpr, double defaultWindowWidth);
  Q_INVOKABLE void undoLearn();
  Q_INVOKABLE void pauseLearn() { state_.pauseLearnNotice(); }
  Q_INVOKABLE void resumeLearn() { state_.resumeLearnNotice(); }
  Q_INVOKABLE void rate(const QString& sentiment);
  Q_INVOKABLE void dismissNudge(bool optOut);
  // The form's draft: {categories, punctuationSelected, comment}.
  Q_INVOKABLE void submitFeedback(const QVariantMap& draft);
  Q_INVOKABLE void closeFeedback();
  // The rating form's comment field gained (true) or lost the keyboard
  // focus.
  Q_INVOKABLE void feedbackKeyboard(bool focused);
  // The panel's buttons: the pad editor lets the keyboard go first.
  Q_INVOKABLE void transferPad();
  Q_INVOKABLE void deletePad();
  Q_INVOKABLE void closePad();
  // 520 x 384 from 512 logical pixels high up, else 840 x 640.
  Q_INVOKABLE void togglePadSize(double windowHeight, double dpr);
  // A resize handle's press: the edges' bits (left 1, right 2, top 4,
  // bottom 8).
  Q_INVOKABLE void startPadResize(int edges, double dpr);
  // The picker's reports: its menu opened or closed, an anchor or an
  // appearance chosen (by name; an unknown appearance is solid).
  Q_INVOKABLE void padPopupOpen(bool open);
  Q_INVOKABLE void choosePadAnchor(const QString& anchor);
  // Shows the chosen appearance for 1.5 s even under the pointer.
  Q_INVOKABLE void choosePadAppearance(const QString& appearance);
  // The pointer entered (true) or left the pad card.
  Q_INVOKABLE void padPointer(bool over);
  // The pad text area's height at a layout: one line's height, the laid
  // out text's (0 when empty) and the height the card area offers.
  Q_INVOKABLE double padTextAreaHeight(double lineHeight, double textHeight, double availableHeight) {
    return padTextHeight_.layout(lineHeight, textHeight, PadTextHeight::ceilingFor(availableHeight));
  }
  int padHeightRevision() const { return padHeightRevision_; }
  // A frame of the meter's clock, `sinceMs` after the previous one.
  Q_INVOKABLE void levelFrame(double sinceMs);

 signals:
  void changed();
  void levelsChanged();
  // A press outside the overlay window.
  void clickedOutside();
  // The desktop program took the keyboard focus away from the overlay
  // window; the pad editor has already given it up.
  void keyboardFocusLost();

 private:
  void onStateChanged();
  void run(std::string name, std::function<QCoro::Task<Outcome<Unit>>()> request);
  void afterFocusRelease(std::string name, std::function<QCoro::Task<Outcome<Unit>>()> request);

  OverlayStateService& state_;
  std::function<void(const std::string&)> log_;
  LevelMeterModel meter_;
  DragTracker drag_;
  DetachedTasks tasks_;
  std::optional<double> firstAvailableWidth_;
  PadEditorBridge padEditor_;
  std::optional<OverlayPlacement> padPlacement_;
  RestartableTimer appearancePreview_;
  PadHover padHover_;
  int padHeightRevision_ = 0;
  PadTextHeight padTextHeight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
