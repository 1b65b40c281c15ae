#pragma once
// The tours as the main window's tour layer reads and works them (the
// shell's "tours"): the controller's tour and step handed to the layer's
// view, and the layer's buttons, taps and Escape handed back to the
// controller.
// While a step shows the scratchpad practice, the practice area owns the
// program's in-app text target: what the user dictates into its field is
// the practice's text, and the tour moves on once the speech settled or
// the step's phrase was said. Through the macro steps the macro practice
// owns it: saying the insert command moves the tour on, and the practice
// form's first value enables Finish. Through the Autofill steps the
// Autofill practice owns it: its start phrase and its settled speech move
// the tour on, and once its stop phrase mapped the speech onto the form
// Finish is enabled. On the microphone step a selected microphone lets
// the user go on, and picking another one moves the tour on. A spotlit
// step whose element cannot be measured within the watchdog's bound ends
// the tour. A practice area opens 550 ms after its first step shows (the
// card with it), and stays open through the practice steps that follow.
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/onboarding/flow_practice.h"
#include "app/onboarding/macro_practice.h"
#include "app/onboarding/microphone_watcher.h"
#include "app/onboarding/practice_area.h"
#include "app/onboarding/tour_anchor_watchdog.h"
#include "app/onboarding/tour_layer_view.h"

namespace app {

class AppLogger;
class DetachedTasks;
class FlowPracticeMapper;
class InAppTextTargetRegistry;
class Scheduler;
class TourController;

struct TourHostDeps {
  TourController& controller;
  // The text carried between the practice steps.
  TourPracticeText& practiceText;
  // The program's in-app text target and the timers of the practice; with
  // either missing no practice takes dictation.
  InAppTextTargetRegistry* target = nullptr;
  Scheduler* scheduler = nullptr;
  // Milliseconds since the epoch.
  std::function<std::int64_t()> nowMs = [] { return std::int64_t{0}; };
  // The Autofill practice's mapping, its tasks and its log; with any
  // missing the Autofill practice takes no dictation.
  FlowPracticeMapper* flowMapper = nullptr;
  DetachedTasks* tasks = nullptr;
  AppLogger* logger = nullptr;
  // The EHR start dialog's primary button; none: it moves the tour on.
  std::function<void()> ehrStart{};
  // The start dialog's extension link; none: it does nothing.
  std::function<void()> openExtensionStore{};
  // The microphone selection the welcome tour's microphone step watches
  // (with the scheduler); empty: no microphone is ever selected.
  MicrophoneSelection microphones{};
};

class TourHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* view READ view CONSTANT)
  // The scratchpad practice's text.
  Q_PROPERTY(QString practiceText READ practiceText NOTIFY practiceChanged)
  // What the scratchpad practice left, shown above the macro practice.
  Q_PROPERTY(QString earlierText READ earlierText NOTIFY practiceChanged)
  // The macro practice's form once the macro is in: {text} runs and
  // {key, value, active} fields.
  Q_PROPERTY(QVariantList formSegments READ formSegments NOTIFY practiceChanged)
  // The text of the macro practice's one-line editor on its current field.
  Q_PROPERTY(QString editorText READ editorText NOTIFY practiceChanged)
  // The Autofill practice's phase ("waiting", "listening", "mapping",
  // "filled", "failed") and what it heard since Autofill started.
  Q_PROPERTY(QString flowPhase READ flowPhase NOTIFY practiceChanged)
  Q_PROPERTY(QString flowTranscript READ flowTranscript NOTIFY practiceChanged)

 public:
  static constexpr std::chrono::milliseconds kPracticeReveal{550};

  explicit TourHost(TourHostDeps deps, QObject* parent = nullptr);
  ~TourHost() override;

  QObject* view() { return &view_; }
  TourLayerView& layerView() { return view_; }
  QString practiceText() const;
  QString earlierText() const;
  QVariantList formSegments() const;
  QString editorText() const;
  QString flowPhase() const;
  QString flowTranscript() const;
  // After every change of the controller's state.
  void controllerChanged();

  Q_INVOKABLE void primary();
  Q_INVOKABLE void secondary();
  Q_INVOKABLE void previous();
  Q_INVOKABLE void close();
  Q_INVOKABLE void targetTapped();
  // The start dialog's "Get the Ovelin Orbisk browser extension": only
  // while the dialog offers it.
  Q_INVOKABLE void extensionLinkClicked();
  // The user typed in the practice field.
  Q_INVOKABLE void practiceEdited(const QString& text);
  // The practice field took the keyboard focus: dictation spoken before
  // the user came into it is not delivered there.
  Q_INVOKABLE void practiceFocused();
  // The user tapped the macro practice's field `index`.
  Q_INVOKABLE void fieldTapped(int index);
  // The user changed the current field in its one-line editor.
  Q_INVOKABLE void fieldEdited(const QString& text);
  // The Autofill box's "Clear Autofill speech".
  Q_INVOKABLE void flowCleared();
  // A practice of the current step takes dictation now (its area owns the
  // in-app text target, which is active): the contextual-edit and Flow
  // hotkeys are the practice's, not a dictation's.
  bool practiceClaimsHotkeys() const;
  // The Autofill practice while its steps show; none otherwise.
  PracticeFlowCard* flowCard() { return flow_.get(); }
  // The voice command list opens over the main window (an EHR tour card
  // asked for it).
  void openVoiceCommands() { emit voiceCommandsRequested(); }

 signals:
  void practiceChanged();
  // The window opens its voice command list, unless it is open already.
  void voiceCommandsRequested();

 private:
  void syncPractice();
  // A practice step's area opens once its reveal delay ran out; any other
  // step closes it.
  void schedulePracticeReveal();
  // A card's primary button: on a practice step it does what the user
  // would have said (the macro practice inserts the demo macro, which then
  // moves the tour on; the Autofill practice starts listening); on any
  // other step it moves the tour on.
  std::function<void()> primaryActionFor(const std::optional<WalkthroughStep>& step);
  // The microphone step's watcher lives while that step shows.
  void syncMicrophoneWatcher();
  // The controller's signal after the current call: a practice calls it
  // from inside a commit or a step change, and may go with the step.
  void signalLater(AdvanceSignal signal);
  void dropPractice();
  std::optional<Text> currentStepId() const;

  TourHostDeps deps_;
  TourLayerView view_;
  std::unique_ptr<ScratchpadPractice> scratchpad_;
  std::unique_ptr<MacroPracticeBoard> macro_;
  // Shared with the fill that runs once Autofill stops.
  std::shared_ptr<FlowPracticeBoard> flow_;
  std::unique_ptr<PracticeArea> area_;
  // The area whose first frame was asked for, and the count of areas made,
  // so that a frame's call finds its own area.
  const PracticeArea* shownArea_ = nullptr;
  std::uint64_t areaGeneration_ = 0;
  // With the scheduler only.
  std::unique_ptr<TourAnchorWatchdog> watchdog_;
  std::unique_ptr<MicrophoneWatcher> microphoneWatcher_;
  // The controller's tour run last seen: a new run starts unrevealed.
  std::int64_t seenGeneration_ = 0;
  bool revealPending_ = false;
  // Raised to cancel the reveal timer running.
  std::uint64_t revealTimer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
