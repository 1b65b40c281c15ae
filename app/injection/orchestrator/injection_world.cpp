#include "app/injection/orchestrator/injection_world.h"

#include <utility>

namespace app {

QCoro::Task<> OrchestratorDictationInjection::refreshCaretContext() {
  [[maybe_unused]] const std::optional<FocusedTextInfo> read = co_await operations_.refreshDestinationContext(false);
}

InjectionWorld::InjectionWorld(InjectionWorldDeps deps)
    : automation_(deps.automation),
      voiceField_(automation_),
      ledger_(deps.logging, wallClock_, streamContext_),
      coordinator_(deps.logging, wallClock_),
      placeholders_({.textAutomation = [this]() -> TextAutomation& { return automation_; },
                     .fieldNavigationKeys = deps.fieldNavigationKeys
                                                ? deps.fieldNavigationKeys
                                                : std::function<FieldNavigationKeys()>([] { return FieldNavigationKeys(); }),
                     .ledger = ledger_,
                     .coordinator = coordinator_,
                     .logging = deps.logging,
                     .scheduler = deps.scheduler}),
      trackedMacro_(deps.trackedMacro ? deps.trackedMacro
                                      : std::function<std::optional<PlaceholderSession>()>(
                                            [this] { return placeholders_.trackedMacro(); })),
      placeholderActions_(placeholders_),
      voiceActions_({.automation = automation_,
                     .scratchpad = deps.scratchpad ? *deps.scratchpad : noScratchpad_,
                     .placeholders = placeholderActions_,
                     .ledger = ledger_,
                     .transcript = deps.transcript,
                     .scheduler = deps.scheduler,
                     .logging = deps.logging}),
      voiceDeletion_(voiceField_, &deps.logging, &ledger_),
      blockMacros_(voiceField_,
                   [this](Text text, std::optional<JsonMap> definitions, std::optional<bool> needsNewLine) {
                     return placeholders_.insertMacro(std::move(text), std::move(definitions), needsNewLine);
                   },
                   deps.logging,
                   [&logging = deps.logging](const std::string& line) { logging.debug(line, "VoiceCommand"); }),
      voice_({.field = voiceField_,
              .deletion = voiceDeletion_,
              .blockMacros = blockMacros_,
              .actions = voiceActions_,
              .tabs = placeholders_,
              .macroTracked = [this] { return trackedMacro_().has_value(); },
              .trackedMacroHasPlaceholders = [this] { return placeholders_.trackedMacroHasPlaceholders(); },
              .logger = deps.logging,
              .debug = [&logging = deps.logging](const std::string& line) { logging.debug(line, "VoiceCommand"); }}),
      macros_(voice_, editLog_, deps.logging),
      applier_({.automation = automation_,
                .ledger = ledger_,
                .coordinator = coordinator_,
                .logging = deps.logging,
                .scheduler = deps.scheduler}),
      operations_({.automation = automation_,
                   .transcript = deps.transcript,
                   .ledger = ledger_,
                   .engine = deps.engine,
                   .logging = deps.logging}),
      planner_({.transcript = deps.transcript,
                .voice = voice_,
                .macros = macros_,
                .editLog = editLog_,
                .logging = deps.logging,
                .syncSliceMode = deps.syncSliceMode}),
      executor_({.operations = operations_,
                 .voice = voice_,
                 .editLog = editLog_,
                 .scheduler = deps.scheduler,
                 .syncSliceMode = deps.syncSliceMode,
                 .trackedMacro = trackedMacro_}),
      orchestrator_(std::make_shared<TextInjectionOrchestrator>(TextInjectionOrchestrator::Dependencies{
          .automation = automation_,
          .transcript = deps.transcript,
          .ledger = ledger_,
          .coordinator = coordinator_,
          .planner = planner_,
          .operations = operations_,
          .execution = executor_,
          .editLog = editLog_,
          .logging = deps.logging,
          .rangeEdits = applier_,
          .voice = voice_,
          .macroTracked = [this] { return trackedMacro_().has_value(); }})),
      seam_(std::make_shared<TextAutomationFieldSeam>(automation_)),
      dictationInjection_(*orchestrator_, operations_, deps.transcript, voice_),
      prefixDeletion_(voiceField_, &deps.logging, &ledger_),
      prefix_(std::make_shared<PrefixActionHandler>(deps.transcript, prefixDeletion_, ledger_, deps.logging)) {}

}  // namespace app
