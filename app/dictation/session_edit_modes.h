#pragma once
// The two edit modes that take a session's text instead of typing it, as
// the controller runs them: Flow (which macro it fills, its activation,
// the commits it collects with the spoken "stop flow" and "cancel flow",
// the fill at the stop and the macro kept for a re-run) and the contextual
// edit (the instruction collected from the commits, "apply edit", the edit
// at the stop). The newest fill's and edit's undo records are kept here for
// the undo hotkey.
//
// Everything runs on the UI thread. The controller is bound once it exists
// and unbound before it goes; its work queue runs the field edits. A stop
// or cancel asked for by voice is started, never awaited: it waits for the
// queue that runs the commit asking for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/dictation/contextual_edit/contextual_edit_run.h"
#include "app/dictation/dictation_seams.h"
#include "app/dictation/flow/flow_command.h"
#include "app/dictation/session_end_seams.h"
#include "app/store/records/placeholder_records.h"

namespace app {

class DareduzivSessionController;

struct EditModesDeps {
  DictationOverlay& overlay;
  DictationScratchpad& scratchpad;
  TextAutomationSeam& automation;
  RangeEditApplication& applier;
  Scheduler& scheduler;
  DetachedTasks& detached;
  AppLogger& logger;
  // Debug lines with the tag of the part that writes them: "Dareduziv" for
  // the modes and their runs, "Flow" for the filler, "ContextualEdit" for
  // the edit service; may be empty.
  std::function<void(std::string_view tag, std::string_view line)> debug;
  // None when no mapping service is available.
  std::function<FlowFieldMapper*()> mapper = [] { return static_cast<FlowFieldMapper*>(nullptr); };
  std::function<ContextualEditClassifier&()> classifier;
  // The macro the placeholder service tracks in the focused field.
  std::function<std::optional<PlaceholderSession>()> trackedMacro = [] {
    return std::optional<PlaceholderSession>();
  };
  // The scratchpad holds its pad while Flow or a contextual edit owns the
  // session.
  std::function<void()> holdForFlow = [] {};
  // Passive learning hears that a session ended; may throw.
  std::function<void()> sessionEndLearning = [] {};
  // The edges the overlay settles with after a skipped fill.
  std::shared_ptr<ScratchpadSessionEdges> scratchpadEdges = std::make_shared<NullScratchpadSessionEdges>();
  std::shared_ptr<OverlaySessionEdges> overlayEdges = std::make_shared<NullOverlaySessionEdges>();
};

class DareduzivEditModes final : public SessionEditModes {
 public:
  // How long "No fields available" and "No fields to fill" show.
  static constexpr std::chrono::milliseconds kFlowErrorShown{2500};

  explicit DareduzivEditModes(EditModesDeps deps);
  ~DareduzivEditModes() override;
  DareduzivEditModes(const DareduzivEditModes&) = delete;
  DareduzivEditModes& operator=(const DareduzivEditModes&) = delete;

  void bind(DareduzivSessionController& controller);
  void unbind();

  QCoro::Task<> runFlowCommand(std::string text, std::int64_t generation) override;
  QCoro::Task<> runContextualEdit(std::string text, std::int64_t generation) override;
  void skipFlowFill(std::int64_t generation) override;
  QCoro::Task<> takeFlowCommit(std::string text) override;
  QCoro::Task<> takeInstructionCommit(std::string text) override;
  void onSessionEndLearning() override { deps_.sessionEndLearning(); }

  // What a session start asks (see SessionEditModes).
  void onSessionStartReset() override;
  QCoro::Task<bool> activateFlowFromContext() override;
  void resumeStartFlow(PlaceholderSession macro, std::string heard) override;
  bool hasRerunSession() const override { return rerun_.has_value(); }
  void clearRerunSession() override { rerun_.reset(); }
  std::optional<PlaceholderSession> takePendingStartFlow() override {
    return std::exchange(pendingStartFlow_, std::nullopt);
  }

  // Attaches the macro Flow fills: the pending snapshot, else the re-run
  // macro, else the placeholder service's; shows "No fields available"
  // when none has a field.
  void activateFlow() override;
  // The Flow hotkey pressed during a session.
  void markFlowPendingFromHotkey();
  // The activation lands while a stop that is not Flow's drains.
  bool isStartFlowAfterRelease() const;
  // A macro was inserted in this session; `snapshot` is the tracked macro
  // then, kept for a Flow that may start when it has fields. A macro of the
  // user's list (`matched`) keeps the session's Flow macro for a re-run.
  void recordMacroInsertion(std::optional<PlaceholderSession> snapshot, bool matched) override;
  bool hasPendingMacroSnapshot() const override;
  void dropPendingMacroSnapshot() override;
  void applyEditByVoice() override;

  // The newest undo records; cleared by the undo hotkey and by the next
  // start.
  const std::optional<FlowUndoInfo>& lastFlowFill() const { return lastFlowFill_; }
  const std::optional<ContextualEditUndo>& lastContextualEdit() const { return lastContextualEdit_; }
  void clearLastFlowFill() { lastFlowFill_.reset(); }
  void clearLastContextualEdit() { lastContextualEdit_.reset(); }
  // Forgets every macro a Flow activation or fill would take (attached,
  // snapshot, re-run, the next press's) and both undo records.
  void clearFlowMacros();
  // The macro the next activation of this session takes first, as a macro
  // inserted in it would be.
  void setPendingSnapshot(PlaceholderSession macro);
  FlowFiller& filler() { return *filler_; }
  ContextualEditService& contextualEdit() { return *editService_; }

 private:
  bool alive() const;
  std::int64_t generation() const;
  TaggedLogger log() const { return TaggedLogger(deps_.logger, "Dareduziv"); }
  // The debug lines of one tag; empty when there is nowhere to write them.
  std::function<void(std::string_view)> debugLines(std::string_view tag) const;
  void debug(std::string_view line) const {
    if (deps_.debug) deps_.debug("Dareduziv", line);
  }
  void attach(PlaceholderSession macro);
  // Attached at a start: the overlay records for the box.
  void attachAtStart(PlaceholderSession macro);
  void appendFlowText(const std::string& text);
  void appendEditInstruction(const std::string& text);
  // Starts the controller's task; `onRefused` hears its failure while the
  // controller is there.
  void spawnRefusable(std::function<QCoro::Task<Outcome<Unit>>()> makeTask,
                      std::function<void(const std::string&)> onRefused);
  // Starts the stop or cancel asked for by voice; a refusal is logged.
  void runVoiceStop(std::string phrase, std::function<QCoro::Task<Outcome<Unit>>()> makeTask);
  // After `kFlowErrorShown`, while the same session is current.
  void scheduleFlowErrorDismiss(std::function<void()> callback);

  EditModesDeps deps_;
  DareduzivSessionController* controller_ = nullptr;
  std::shared_ptr<bool> bound_ = std::make_shared<bool>(false);
  std::unique_ptr<FlowFiller> filler_;
  std::unique_ptr<ContextualEditService> editService_;
  std::unique_ptr<FlowCommand> flowCommand_;
  std::unique_ptr<ContextualEditRun> editRun_;

  // The macro attached to the session (the controller holds only that one
  // is); taken by the fill at the stop.
  std::optional<PlaceholderSession> flowMacro_;
  std::optional<PlaceholderSession> pendingSnapshot_;
  std::optional<PlaceholderSession> rerun_;
  std::optional<PlaceholderSession> pendingStartFlow_;
  // The session (by generation) in which "stop flow" was heard, and the
  // one in which a macro was inserted: both hold for one session only.
  std::optional<std::int64_t> stopHeardIn_;
  std::optional<std::int64_t> macroInsertedIn_;
  std::optional<FlowUndoInfo> lastFlowFill_;
  std::optional<ContextualEditUndo> lastContextualEdit_;
};

}  // namespace app
