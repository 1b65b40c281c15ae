#include "app/voice_actions/detection/voice_command_processor.h"

#include "app/injection/execute/injection_operations.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/voice/voice_phrases.h"
#include "app/voice_actions/matching/macro_trigger_matcher.h"
#include "app/voice_actions/matching/voice_command_rules.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "app/voice_actions/text/text_units.h"
#include "base/text_forms.h"

namespace app {
namespace {

VoiceCommandDetection plain(Text textAfter) {
  return VoiceCommandDetection({.textAfter = std::move(textAfter), .handsTextBack = true});
}

}  // namespace

VoiceCommandProcessor::VoiceCommandProcessor(Deps deps)
    : deps_(std::move(deps)), phrases_(deps_.macroTracked), log_(deps_.logger, "VoiceCommand") {}

void VoiceCommandProcessor::resetChunkBuffer() {
  lookback_.reset();
  heldStarter_.reset();
}

void VoiceCommandProcessor::throwIfUnverified(const FailurePtr& failure) const {
  if (dynamic_cast<const TextWriteUnverifiedFailure*>(failure.get())) throw FailureException(failure);
}

QCoro::Task<bool> VoiceCommandProcessor::copyTargetInField(VoiceCommandAction action, VoiceCommandArgs args) {
  const Outcome<std::optional<FocusedTextInfo>> read = co_await deps_.field.getFocusedTextInfo();
  if (!read.ok() || !read.value()) co_return false;
  const FocusedTextInfo& info = *read.value();
  const TextView text = info->text;
  const std::int64_t reference = text_units::caretAfterSelection(info);
  if (action == VoiceCommandAction::copyRange) {
    if (!args->start || !args->end) co_return false;
    const auto first = findClosestOccurrence(text, reference, *args->start);
    co_return first && findOccurrenceAfter(text, first->end, *args->end).has_value();
  }
  if (!args->text || trimSpace(*args->text).empty()) co_return false;
  co_return findClosestOccurrence(text, reference, *args->text).has_value();
}

QCoro::Task<std::optional<ResolvedCommandMatch>> VoiceCommandProcessor::parameterizedMatch(
    const Text& working, const std::optional<CommandLookbackText>& lookback) {
  const auto best = [&](const std::set<Text>& excluded) {
    return parameterized_.bestMatch(lookback ? TextView{lookback->joined} : TextView{working}, excluded, lookback);
  };
  std::optional<ResolvedCommandMatch> match = best({});
  // Only a copy whose target is not in the field is taken as dictation
  // ("copy" is also an ordinary word). Any other phrase command acts, and
  // one whose phrase is not there fails with its own message: a misheard
  // phrase must not put the command's words into the note.
  if (!match || match->key != U"copy" || co_await copyTargetInField(match->action, match->arguments)) co_return match;
  log_.info("Copy target not in the field \u2014 treating " + base::text_shape(match->phrase) + " as dictation");
  co_return best({U"copy"});
}

QCoro::Task<VoiceCommandDetection> VoiceCommandProcessor::detectCommand(Text text, List<Macro> macros,
                                                                        VoiceCommandDetectionOptions options) {
  if (text.empty()) co_return plain(Text{});
  Text working = text;
  bool stitched = false;
  if (!options.exactTriggerOnly && heldStarter_) {
    if (ParameterizedCommandMatcher::looksLikeContinuation(text)) {
      working = Text{trimSpace(*heldStarter_ + U" " + text)};
      stitched = true;
    }
    heldStarter_.reset();
  }
  std::optional<CommandLookbackText> lookback;
  if (options.useChunkLookback && !stitched) lookback = lookback_.joinWithHeld(working);
  const auto remember = [&](std::optional<Text> textOverride, std::int64_t consumed) {
    if (options.useChunkLookback) lookback_.recordTail(text, textOverride, consumed);
  };

  if (!options.exactTriggerOnly) {
    if (auto match = co_await parameterizedMatch(working, lookback)) {
      remember(match->textAfter, match->lookbackConsumed);
      co_return VoiceCommandDetection({.type = VoiceCommandResultType::action,
                                       .trigger = match->phrase,
                                       .action = match->action,
                                       .parameters = match->arguments,
                                       .textBefore = match->textBefore,
                                       .textAfter = match->textAfter,
                                       .lookbackDeleteCount = match->lookbackConsumed,
                                       .lookbackText = match->lookbackText.value_or(Text{}),
                                       .crossChunk = match->crossChunk});
    }
  }

  std::optional<CommandPhraseMatch> phrase =
      lookback ? phrases_.findBestMatchAcrossChunks(*lookback) : phrases_.findBestMatch(text);
  bool macroHasFields = false;
  if (phrase && phrase->command->macroScoped && deps_.trackedMacroHasFields) {
    macroHasFields = co_await deps_.trackedMacroHasFields();
  }
  if (phrase && phrase->command->macroScoped && !macroHasFields) {
    log_.info("Macro-scoped command " + inQuotes(phrase->command->trigger) +
              " has no fields to accept — treating it as dictation");
    phrase = lookback ? phrases_.findBestMatchAcrossChunks(*lookback, false) : phrases_.findBestMatch(text, false);
  }

  if (!phrase) {
    if (!options.exactTriggerOnly) {
      const MacroTriggerOptions inlineOnly{.inlineOnly = true};
      auto found = lookback ? matchMacroTriggerAcrossChunks(*lookback, macros, inlineOnly)
                            : app::matchMacroTrigger(text, macros, inlineOnly);
      if (found) {
        const MacroTriggerMatchFields& m = found->fields();
        remember(m.textAfter, m.lookbackConsumed);
        co_return VoiceCommandDetection({.type = VoiceCommandResultType::replacement,
                                         .trigger = m.macro->name,
                                         .replacementText = m.macro->text,
                                         .textBefore = m.textBefore,
                                         .textAfter = m.textAfter,
                                         .lookbackDeleteCount = m.lookbackConsumed,
                                         .lookbackText = m.lookbackText.value_or(Text{}),
                                         .crossChunk = m.crossChunk});
      }
    }
    const MacroTriggerOptions block{.inlineOnly = false, .wholeText = options.exactTriggerOnly};
    auto found = lookback ? matchMacroTriggerAcrossChunks(*lookback, macros, block)
                          : app::matchMacroTrigger(text, macros, block);
    if (!found) {
      if (!options.exactTriggerOnly && options.holdIncompleteCommands && isIncompleteStarter(working)) {
        heldStarter_ = stripTrailingPunct(working);
        co_return VoiceCommandDetection({.textAfter = working});
      }
      remember(std::nullopt, 0);
      co_return plain(text);
    }
    const MacroTriggerMatchFields& m = found->fields();
    log_.info("Voice command detected: " + inQuotes(m.macro->audioTrigger) + " -> " + toUtf8(m.macro->name) +
              " (crossChunk=" + (m.crossChunk ? "true" : "false") +
              ", lookbackConsumed=" + std::to_string(m.lookbackConsumed) + ")");
    bool deleted = false;
    if (m.crossChunk && m.lookbackConsumed > 0) {
      const Outcome<DeletedSpan> removal = co_await deps_.deletion.deleteLookbackText(m.lookbackConsumed, m.lookbackText);
      if (removal.ok()) {
        deleted = true;
      } else {
        throwIfUnverified(removal.failurePtr());
        log_.warning("Failed to delete lookback text for cross-chunk macro: " + toUtf8(removal.failure().message()));
      }
    }
    if (!m.textBefore.empty()) {
      const Outcome<bool> typed = co_await deps_.blockMacros.injectTextBeforeMacro(m.textBefore);
      if (!typed.ok()) throwIfUnverified(typed.failurePtr());
      if (!typed.ok() || !typed.value()) log_.warning("Failed to inject text before macro");
    }
    remember(m.textAfter, m.lookbackConsumed);
    const Outcome<std::optional<VoiceCommandError>> inserted = co_await deps_.blockMacros.insertMacroByVoice(m.macro);
    std::optional<VoiceCommandError> error;
    if (!inserted.ok()) {
      throwIfUnverified(inserted.failurePtr());
      log_.warning("Failed to insert macro by voice: " + toUtf8(inserted.failure().message()));
      error = VoiceCommandError::macroInsertFailed;
    } else {
      error = inserted.value();
    }
    VoiceCommandDetectionFields out{.trigger = m.macro->name,
                                    .textBefore = m.textBefore,
                                    .textAfter = m.textAfter,
                                    .lookbackDeleteCount = m.lookbackConsumed,
                                    .lookbackText = m.lookbackText.value_or(Text{}),
                                    .crossChunk = m.crossChunk,
                                    .lookbackDeleted = deleted};
    if (error) {
      out.trigger.reset();
      out.error = error;
    } else {
      out.type = VoiceCommandResultType::macro;
      out.replacementText = m.macro->originalText.value_or(m.macro->text);
    }
    co_return VoiceCommandDetection(std::move(out));
  }

  // The trigger's end indexes the text that was searched: the joined text
  // across commits.
  const TextView searched = lookback ? TextView{lookback->joined} : TextView{text};
  const SpokenCommandRow& command = *phrase->command;
  Text textBefore = phrase->textBefore;
  const Text textAfter = dropEchoedTriggerWord(phrase->textAfter, command, searched, phrase->matchEnd);
  remember(textAfter, phrase->lookbackConsumed);
  VoiceCommandDetectionFields out{.trigger = Text{command.trigger},
                                  .textBefore = std::move(textBefore),
                                  .textAfter = textAfter,
                                  .lookbackDeleteCount = phrase->lookbackConsumed,
                                  .lookbackText = phrase->lookbackText.value_or(Text{}),
                                  .crossChunk = phrase->crossChunk};
  if (isEditingAction(command.action)) {
    log_.info("Action command detected: " + inQuotes(command.trigger));
    out.type = VoiceCommandResultType::action;
    out.action = command.action;
    co_return VoiceCommandDetection(std::move(out));
  }
  Text replacement{command.replacement.value_or(TextView{})};
  if (command.prefixSymbol) std::tie(out.textBefore, replacement) = applyPrefixSymbol(out.textBefore, replacement);
  log_.info((phrase->crossChunk ? "Cross-chunk command detected: " : "Built-in command detected: ") +
            inQuotes(command.trigger) + " -> " + inQuotes(replacement));
  out.type = VoiceCommandResultType::replacement;
  out.replacementText = std::move(replacement);
  out.joinNext = phrase->joinsDigits();
  co_return VoiceCommandDetection(std::move(out));
}

}  // namespace app
