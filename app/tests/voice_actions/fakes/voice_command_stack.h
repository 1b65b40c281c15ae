#pragma once
// The real voice-command processor and action executor over a test's field
// and text automation, for tests of the injection side that want commands
// to act as they do in the program. No placeholders are tracked, no
// scratchpad is armed and no block macro is inserted.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/injection/voice/text_deletion.h"
#include "app/placeholders/tab_nav.h"
#include "app/voice_actions/detection/voice_command_processor.h"
#include "app/voice_actions/execution/voice_command_action_executor.h"

namespace app::test {

// A document without placeholders whose field has no Tab navigation of its
// own.
class NoPlaceholderTabs final : public TabNavOperations {
 public:
  QCoro::Task<bool> documentHasPlaceholders() override { return answer(placeholders); }
  QCoro::Task<bool> isFocusOnPendingPlaceholderField() override { return answer(focusOnAcceptedPlaceholders); }
  QCoro::Task<Outcome<bool>> tabNavigate(bool) override { return navigated(); }
  QCoro::Task<Outcome<Unit>> navigateEdit(bool) override { return done(nullptr); }
  QCoro::Task<Outcome<Unit>> acceptOrPreviousEdit(bool) override { return done(nullptr); }
  QCoro::Task<Outcome<Unit>> navigateWithinEdit(bool forward) override {
    placeholderMoves.push_back(forward);
    if (navigationThrows) return thrown();
    return done(navigationFailure);
  }
  void reportFieldNotSelected() override { ++fieldNotSelected; }
  // The document shows placeholders after all, and (set) how a placeholder
  // navigation fails.
  bool placeholders = false;
  FailurePtr navigationFailure;
  // The navigation throws instead.
  bool navigationThrows = false;
  // The focus is on the field placeholders were accepted in.
  bool focusOnAcceptedPlaceholders = false;
  // The placeholder navigations asked for, forward or not, and the reports
  // that a field could not be selected.
  std::vector<bool> placeholderMoves;
  int fieldNotSelected = 0;
  QCoro::Task<Outcome<Unit>> passTabThrough(bool) override { return done(nullptr); }
  QCoro::Task<Outcome<bool>> passTabThroughTemporarily(bool) override { return navigated(); }

 private:
  static QCoro::Task<bool> answer(bool value) { co_return value; }
  static QCoro::Task<Outcome<bool>> navigated() { co_return false; }
  static QCoro::Task<Outcome<Unit>> thrown() {
    throw std::runtime_error("navigation broke");
    co_return Unit{};
  }
  static QCoro::Task<Outcome<Unit>> done(FailurePtr failure) {
    if (failure) co_return failure;
    co_return Unit{};
  }
};

class NoTrackedMacro final : public PlaceholderVoiceActions {
 public:
  QCoro::Task<Outcome<std::int64_t>> acceptAllRemainingPlaceholders() override { return none(); }
  QCoro::Task<std::optional<std::int64_t>> resolveMacroStart(FocusedTextInfo) override { return nowhere(); }
  QCoro::Task<std::optional<std::int64_t>> resolveMacroEnd(FocusedTextInfo) override { return nowhere(); }

 private:
  static QCoro::Task<Outcome<std::int64_t>> none() { co_return std::int64_t{0}; }
  static QCoro::Task<std::optional<std::int64_t>> nowhere() { co_return std::nullopt; }
};

class NoBlockMacros final : public BlockMacroInsertion {
 public:
  QCoro::Task<Outcome<bool>> injectTextBeforeMacro(Text) override { return typed(); }
  QCoro::Task<Outcome<std::optional<VoiceCommandError>>> insertMacroByVoice(Macro) override { return refused(); }

 private:
  static QCoro::Task<Outcome<bool>> typed() { co_return false; }
  static QCoro::Task<Outcome<std::optional<VoiceCommandError>>> refused() {
    co_return std::optional<VoiceCommandError>(VoiceCommandError::macroInsertFailed);
  }
};

struct VoiceCommandStack {
  VoiceCommandStack(VoiceCommandField& field, const TextAutomation& automation, RecentEditLedger& ledger,
                    TranscriptProcessor& transcript, Scheduler& scheduler, LoggingService& logging)
      : actions({.automation = automation,
                 .scratchpad = scratchpad,
                 .placeholders = placeholders,
                 .ledger = ledger,
                 .transcript = transcript,
                 .scheduler = scheduler,
                 .logging = logging}),
        deletion(field, &logging, &ledger),
        processor({.field = field,
                   .deletion = deletion,
                   .blockMacros = blockMacros,
                   .actions = actions,
                   .tabs = tabs,
                   .macroTracked = [] { return false; },
                   .trackedMacroHasPlaceholders = []() -> QCoro::Task<bool> { co_return false; },
                   .logger = logging}) {}

  NoPlaceholderTabs tabs;
  NoTrackedMacro placeholders;
  NullScratchpadVoiceActions scratchpad;
  NoBlockMacros blockMacros;
  VoiceCommandActionExecutor actions;
  TextDeletion deletion;
  VoiceCommandProcessor processor;
};

}  // namespace app::test
