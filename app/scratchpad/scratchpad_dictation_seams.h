#pragma once
// The scratchpad controller as the dictation controller sees it: its
// start-side calls, its session edges and its part in the commit path, one
// object over the one ScratchpadController and the pad's own operations.
#include <memory>
#include <string>

#include "app/dictation/commit_path_seams.h"
#include "app/dictation/dictation_seams.h"
#include "app/dictation/session_end_seams.h"
#include "app/scratchpad/scratchpad_controller.h"

namespace app {

class ScratchpadDictationSeams final : public DictationScratchpad,
                                       public ScratchpadSessionEdges,
                                       public ScratchpadCommitRoutes {
 public:
  ScratchpadDictationSeams(ScratchpadController& controller, ScratchpadPad& pad, DetachedTasks& detached,
                           AppLogger& logger);
  ~ScratchpadDictationSeams() override;

  // The session's start.
  bool isOpenOrFlushing() const override { return controller_.isOpenOrFlushing(); }
  void beginCapture(bool contextualEdit, bool flow) override { controller_.beginCapture(contextualEdit, flow); }
  // A failed open is logged; the session goes on without the pad.
  QCoro::Task<bool> prepareForContextualEdit() override;

  // The session's end.
  void onSessionStopped() override { controller_.onSessionStopped(); }
  void endSessionCapture() override { controller_.endSessionCapture(); }
  void discardOnCancel() override { controller_.discardOnCancel(); }
  QCoro::Task<> reshowPadAfterSession() override { return controller_.reshowPadAfterSession(); }
  // Started, not awaited.
  void resendPadToOverlay() override;
  bool padTargetOn() const override { return pad_.padTargetOn(); }

  // The commit path.
  bool chartDemoOn() const override { return pad_.chartDemoOn(); }
  // A phrase that names no note command does nothing.
  QCoro::Task<> runChartNoteCommand(std::string phrase) override;
  QCoro::Task<> navigateChartSection(std::string text, bool forwards) override {
    return controller_.navigateChartSection(std::move(text), forwards);
  }
  bool held() const override { return controller_.held(); }
  QCoro::Task<> openByVoice() override { return controller_.openByVoice(); }
  bool ehrScratchpadMode() const override { return pad_.ehrScratchpadMode(); }
  Hold takeHold() override { return controller_.takeOpenHold(); }
  QCoro::Task<> requestOpenOverEhrField() override { return controller_.requestOpenOverEhrField(); }
  bool padHoldsText() const override { return controller_.padHoldsText(); }
  QCoro::Task<> openWithCapturedDareduziv() override { return pad_.openWithCapturedDareduziv(); }
  bool replacePadEnding(const Text& ending, const Text& replacement) override {
    return controller_.replacePadEnding(ending, replacement);
  }

 private:
  ScratchpadController& controller_;
  ScratchpadPad& pad_;
  DetachedTasks& detached_;
  TaggedLogger log_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
