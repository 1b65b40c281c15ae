/*
 * Copies the controller's tour and step into the layer's view and builds or tears down whatever
 * the step needs. Control enters through controllerChanged, which updates the view, settles the
 * reveal timer and the microphone watcher, and then lets syncPractice compare the step with the
 * practice that is open. Dictated text runs from the practice area into the scratchpad, macro or
 * Autofill board, whose callbacks come back as signals to the controller on a later turn of the
 * event loop. Counters mark timers and queued calls, so one that outlived its step or area finds a
 * different number and does nothing.
 */
#include "app/onboarding/tour_host.h"

#include <QTimer>
#include <QVariantMap>

#include <variant>

#include "app/core/time/scheduler.h"
#include "app/onboarding/tour_controller.h"
#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

QString q(TextView text) { return QString::fromStdString(toUtf8(text)); }

}  // namespace

TourHost::TourHost(TourHostDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  if (deps_.scheduler != nullptr) {
    watchdog_ = std::make_unique<TourAnchorWatchdog>(TourAnchorWatchdogDeps{
        .scheduler = *deps_.scheduler,
        .currentStepId = [this] { return currentStepId(); },
        .anchorMeasured = [this] { return view_.anchorMeasurable(); },
        .abortForMissingAnchor = [this](const Text& stepId) { deps_.controller.abortForMissingAnchor(stepId); },
    });
    // The watchdog is armed again on each change of the view, with the step id, the need for an
    // anchor and the hole as the view has them at that moment.
    connect(&view_, &TourLayerView::changed, this,
            [this] { watchdog_->arm(currentStepId(), view_.needsAnchor(), view_.hasHole()); });
  }
  // A tour may already be running when the host is built, so the view takes over the controller's
  // state here without waiting for a first change.
  controllerChanged();
}

// The id comes from the view, not from the controller, and an empty one means that no step shows.
std::optional<Text> TourHost::currentStepId() const {
  const QString id = view_.stepId();
  return id.isEmpty() ? std::nullopt : std::optional<Text>(toText(id.toStdString()));
}

// The area lets go of the target before the practice it feeds goes.
TourHost::~TourHost() {
  *alive_ = false;
  area_.reset();
}

QString TourHost::practiceText() const { return scratchpad_ ? q(scratchpad_->text()) : QString(); }

QString TourHost::earlierText() const { return q(deps_.practiceText.text()); }

void TourHost::controllerChanged() {
  const TourControllerState& state = deps_.controller.state();
  // The step first: a new tour's step 0 is not read against the old tour.
  view_.setStepIndex(static_cast<int>(state->stepIndex));
  view_.setFurthestStepIndex(static_cast<int>(state->furthestStepIndex));
  view_.setTourId(state->activeTourId ? q(*state->activeTourId) : QString());
  // The generation tells a restart of the same tour from a mere step change. Clearing the revealed
  // flag makes syncPractice below drop a practice left from the earlier run, so the new run gets a
  // fresh board after its own delay.
  if (deps_.controller.generation() != seenGeneration_) {
    seenGeneration_ = deps_.controller.generation();
    ++revealTimer_;
    revealPending_ = false;
    view_.setPracticeRevealed(false);
    view_.setMacroPracticeComplete(false);
    view_.setFlowPracticeFinished(false);
  }
  // syncPractice has to come last: it reads the revealed flag, which schedulePracticeReveal clears
  // on a step without practice, so the area closes within this same call.
  schedulePracticeReveal();
  syncMicrophoneWatcher();
  syncPractice();
}

void TourHost::schedulePracticeReveal() {
  const std::optional<WalkthroughStep> step = currentStep(deps_.controller.state());
  const bool practiceStep = step && !isTourCardStep(*step) &&
                            ((*step)->opensScratchpad || (*step)->insertMacro || (*step)->flowPractice);
  if (!practiceStep) {
    // Raising the count cancels a reveal still waiting. If it was started as number 4 and the user
    // leaves the step, the count becomes 5, and the callback returns when it compares 4 with 5.
    ++revealTimer_;
    revealPending_ = false;
    view_.setPracticeRevealed(false);
    view_.setMacroPracticeComplete(false);
    view_.setFlowPracticeFinished(false);
    return;
  }
  // Going from one practice step to the next finds the flag already set and waits no second time.
  // A state change during the delay does not restart the timer either.
  if (revealPending_ || view_.practiceRevealed()) return;
  revealPending_ = true;
  const std::uint64_t timer = ++revealTimer_;
  // The scheduler is not given this object as a context, so the shared alive flag is tested first:
  // once the host is gone, even reading revealTimer_ would be invalid.
  auto reveal = [this, timer, alive = alive_] {
    if (!*alive || timer != revealTimer_) return;
    revealPending_ = false;
    view_.setPracticeRevealed(true);
    syncPractice();
  };
  if (deps_.scheduler != nullptr) {
    deps_.scheduler->after(kPracticeReveal, std::move(reveal));
  } else {
    QTimer::singleShot(kPracticeReveal, this, std::move(reveal));
  }
}

void TourHost::syncMicrophoneWatcher() {
  const std::optional<WalkthroughStep> step = currentStep(deps_.controller.state());
  const bool watching = step && (*step)->advanceOn == AdvanceSignal::micSelected && deps_.scheduler != nullptr;
  if (!watching) {
    microphoneWatcher_.reset();
    if (view_.microphonePresent()) view_.setMicrophonePresent(false);
    return;
  }
  // This runs on each controller change, so an existing watcher is kept; building a new one would
  // throw away what it has observed so far on this step.
  if (microphoneWatcher_) return;
  microphoneWatcher_ = std::make_unique<MicrophoneWatcher>(
      *deps_.scheduler, deps_.microphones,
      MicrophoneWatcherCallbacks{.onMicPresent =
                                     [this] {
                                       if (!view_.microphonePresent()) view_.setMicrophonePresent(true);
                                     },
                                 .onMicSelected = [this] { signalLater(AdvanceSignal::micSelected); }});
}

// Brings the open practice in line with the current step and may be called any number of times: a
// practice of the right kind stays with its contents, and one that is no longer wanted goes. The
// step pointer points into the tour held in the local variable, so it must not be kept beyond this
// call.
void TourHost::syncPractice() {
  const std::optional<WalkthroughTour> tour = activeTour(deps_.controller.state());
  const std::int64_t index = deps_.controller.state()->stepIndex;
  const WalkthroughStep* step = tour && index >= 0 && static_cast<std::size_t>(index) < (*tour)->steps.size()
                                    ? &(*tour)->steps[static_cast<std::size_t>(index)]
                                    : nullptr;
  // The practice opens with its area, once revealed.
  const bool takesDictation = step != nullptr && view_.practiceRevealed() && deps_.target != nullptr &&
                              deps_.scheduler != nullptr;
  const bool scratchpad = takesDictation && (*step)->opensScratchpad;
  const bool macro = takesDictation && (*step)->insertMacro;
  const bool flow = takesDictation && (*step)->flowPractice && deps_.flowMapper != nullptr &&
                    deps_.tasks != nullptr && deps_.logger != nullptr;
  if (!scratchpad && !macro && !flow) {
    dropPractice();
    return;
  }
  // One practice at a time owns the target: the others go first.
  if ((scratchpad && (macro_ || flow_)) || (macro && (scratchpad_ || flow_)) || (flow && (scratchpad_ || macro_))) {
    // The old area goes here, before a new one is made below, so two areas never hold the target
    // at once.
    dropPractice();
  }
  if (scratchpad && !scratchpad_) {
    scratchpad_ = std::make_unique<ScratchpadPractice>(
        *deps_.scheduler, deps_.practiceText, [this] { signalLater(AdvanceSignal::speechSettled); },
        [this] { signalLater(AdvanceSignal::phrase); });
    // The callback uses scratchpad_ without a null check. That holds because the area is reset
    // before its practice, both in dropPractice and in the destructor; the macro and Autofill
    // areas below rely on the same order.
    area_ = std::make_unique<PracticeArea>(*deps_.target, deps_.nowMs, [this](const Text& text) {
      scratchpad_->dictated(text);
      emit practiceChanged();
    });
    emit practiceChanged();
  }
  // The macro practice lasts through both macro steps: the form filled on
  // the one is the form finished on the other.
  if (macro && !macro_) {
    macro_ = std::make_unique<MacroPracticeBoard>(
        *deps_.target, deps_.practiceText.text(),
        MacroPracticeCallbacks{.onMacroInserted = [this] { signalLater(AdvanceSignal::macroInserted); },
                               .onCompleteChanged = [this](bool complete) { view_.setMacroPracticeComplete(complete); },
                               .onChanged = [this] { emit practiceChanged(); }});
    view_.setMacroPracticeComplete(false);
    // The macro practice has no text field while the user says the insert
    // command: the window's focus is enough.
    area_ = std::make_unique<PracticeArea>(*deps_.target, deps_.nowMs,
                                           [this](const Text& text) { macro_->onDictated(text); },
                                           InAppTextTargetRegistry::Needs::focusedWindow);
    emit practiceChanged();
  }
  // The Autofill practice lasts through the tour's three steps: it
  // listens from its start phrase to its stop phrase.
  if (flow && !flow_) {
    flow_ = std::make_shared<FlowPracticeBoard>(
        *deps_.scheduler, *deps_.tasks, *deps_.flowMapper, *deps_.logger,
        FlowPracticeCallbacks{.onListeningStarted = [this] { signalLater(AdvanceSignal::phrase); },
                              .onSpeechSettled = [this] { signalLater(AdvanceSignal::speechSettled); },
                              // A stop within the settle time settles the speech too.
                              .onFinished =
                                  [this] {
                                    view_.setFlowPracticeFinished(true);
                                    signalLater(AdvanceSignal::speechSettled);
                                  },
                              .onChanged = [this] { emit practiceChanged(); }});
    view_.setFlowPracticeFinished(false);
    // Like the macro practice, it has no text field of its own.
    area_ = std::make_unique<PracticeArea>(*deps_.target, deps_.nowMs,
                                           [this](const Text& text) { flow_->onDictated(text); },
                                           InAppTextTargetRegistry::Needs::focusedWindow);
    emit practiceChanged();
  }
  // One scratchpad can last over several steps, so it is told the current step on each pass, not
  // only when it is made.
  if (scratchpad_) scratchpad_->setStep(*step);
  if (area_.get() != shownArea_) {
    shownArea_ = area_.get();
    // The number ties the queued call to this area. The first area gets 1, dropping it raises the
    // count to 2 and a second area gets 3; a call still queued for 1 then leaves the second area
    // alone.
    const std::uint64_t area = ++areaGeneration_;
    // After the area's first frame it asks for the practice dictation.
    QTimer::singleShot(0, this, [this, area] {
      if (area != areaGeneration_ || !area_) return;
      area_->shown([this] { deps_.controller.togglePracticeDareduziv(); });
    });
  }
}

// The controller gets the signal on whatever step it is by then. The timer has this object as its
// context, so a pending signal is discarded along with the host.
void TourHost::signalLater(AdvanceSignal signal) {
  QTimer::singleShot(0, this, [this, signal] { deps_.controller.signal(signal); });
}

// Testing the area alone is enough, because each practice is made together with one. The change is
// announced last, when the boards are gone, so readers get empty values. The text in
// deps_.practiceText is not touched here and stays for later steps.
void TourHost::dropPractice() {
  if (!area_) return;
  area_.reset();
  shownArea_ = nullptr;
  ++areaGeneration_;
  scratchpad_.reset();
  macro_.reset();
  // A fill still running holds the board: it publishes nothing now.
  if (flow_) flow_->dispose();
  flow_.reset();
  view_.setMacroPracticeComplete(false);
  view_.setFlowPracticeFinished(false);
  emit practiceChanged();
}

// The Autofill form is listed as soon as its board exists, the macro form only after the macro was
// inserted; otherwise the list is empty.
QVariantList TourHost::formSegments() const {
  QVariantList out;
  const PracticeForm* form = flow_                                          ? &flow_->practiceForm()
                             : macro_ && macro_->practice().inserted() ? &macro_->practice().form()
                                                                       : nullptr;
  if (form == nullptr) return out;
  for (const MacroSegment& segment : form->segments()) {
    if (const auto* plain = std::get_if<MacroSegmentText>(&segment)) {
      out.push_back(QVariantMap{{QStringLiteral("text"), q((*plain)->text)}});
    } else {
      const MacroSegmentField& field = std::get<MacroSegmentField>(segment);
      out.push_back(QVariantMap{{QStringLiteral("key"), q(field->label)},
                                {QStringLiteral("value"), q(field->value)},
                                {QStringLiteral("active"), field->active}});
    }
  }
  return out;
}

// Without a board the phase reads as "waiting", the same as a board that has not started.
QString TourHost::flowPhase() const {
  switch (flow_ ? flow_->phase() : FlowPracticePhase::waiting) {
    case FlowPracticePhase::waiting: break;
    case FlowPracticePhase::listening: return QStringLiteral("listening");
    case FlowPracticePhase::mapping: return QStringLiteral("mapping");
    case FlowPracticePhase::filled: return QStringLiteral("filled");
    case FlowPracticePhase::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("waiting");
}

bool TourHost::practiceClaimsHotkeys() const {
  return area_ != nullptr && deps_.target != nullptr && area_->ownsTarget() && deps_.target->active();
}

QString TourHost::flowTranscript() const { return flow_ ? q(flow_->transcript().normalizedText()) : QString(); }

void TourHost::flowCleared() {
  if (flow_) flow_->clearSpeech();
}

void TourHost::primary() {
  if (deps_.ehrStart && currentStepId() == Text(U"ehr_try_start")) {
    deps_.ehrStart();
    return;
  }
  primaryActionFor(currentStep(deps_.controller.state()))();
}

// The choice follows the step, not the open board. On a macro or Autofill start step whose board
// is not open yet, as during the reveal delay, a press does nothing and the tour stays. An
// Autofill step that advances on something other than the phrase gets the plain move to the next
// step.
std::function<void()> TourHost::primaryActionFor(const std::optional<WalkthroughStep>& step) {
  if (step && (*step)->advanceOn == AdvanceSignal::macroInserted) {
    return [this] {
      if (macro_) macro_->insertRequested();
    };
  }
  if (step && (*step)->flowPractice && (*step)->advanceOn == AdvanceSignal::phrase) {
    return [this] {
      if (flow_) flow_->toggleDareduziv();
    };
  }
  return [this] { deps_.controller.next(); };
}
void TourHost::secondary() {
  // "View All Voice Commands" opens the list over the window; the tour
  // stays on its step.
  const std::optional<WalkthroughStep> step = currentStep(deps_.controller.state());
  if (step && (*step)->secondaryAction == SecondaryAction::openVoiceCommands) {
    emit voiceCommandsRequested();
    return;
  }
  deps_.controller.secondary();
}
void TourHost::previous() { deps_.controller.previous(); }
void TourHost::close() { deps_.controller.dismiss(); }
void TourHost::targetTapped() { deps_.controller.targetTap(); }
void TourHost::extensionLinkClicked() {
  if (deps_.openExtensionStore && currentStepId() == Text(U"ehr_try_start") && view_.ehrExtensionLink()) {
    deps_.openExtensionStore();
  }
}

void TourHost::fieldTapped(int index) {
  // A negative index is refused before the cast, since -1 would turn into the largest std::size_t
  // value.
  if (macro_ && index >= 0) macro_->tapField(static_cast<std::size_t>(index));
}

QString TourHost::editorText() const { return macro_ ? q(macro_->editorText()) : QString(); }

void TourHost::fieldEdited(const QString& text) {
  // Text equal to the board's own is ignored, so an editor that reports back the value it was just
  // given starts no new edit.
  if (macro_ && text != editorText()) macro_->editCurrent(toText(text.toStdString()));
}

void TourHost::practiceFocused() {
  if (scratchpad_ && deps_.target != nullptr) deps_.target->arm(deps_.nowMs());
}

void TourHost::practiceEdited(const QString& text) {
  if (!scratchpad_ || text == practiceText()) return;
  scratchpad_->setText(toText(text.toStdString()));
  // The scratchpad was given callbacks for its two signals only, so the host itself announces a
  // change of its text, here as after dictation.
  emit practiceChanged();
}

}  // namespace app
