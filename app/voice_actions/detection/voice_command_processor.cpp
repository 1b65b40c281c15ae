#include "app/voice_actions/detection/voice_command_processor.h"

#include <string>
#include <vector>

#include "app/injection/execute/injection_operations.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/voice/voice_phrases.h"
#include "app/placeholders/macro_template.h"
#include "app/voice_actions/matching/macro_trigger_matcher.h"
#include "app/voice_actions/matching/voice_command_rules.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "app/voice_actions/text/text_units.h"
#include "app/store/enums/enum_table.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

VoiceCommandDetection plain(Text textAfter) {
  return VoiceCommandDetection({.textAfter = std::move(textAfter), .handsTextBack = true});
}

// A boundary as "\b" sees it: a word character on exactly one side.
bool wordBoundary(TextView text, std::size_t at) {
  const bool before = at > 0 && base::unicode::is_word_char(text[at - 1]);
  const bool after = at < text.size() && base::unicode::is_word_char(text[at]);
  return before != after;
}

// The triggers of the spoken marks that the text holds as whole words, in
// the catalogue's order.
std::vector<std::string> wholeWordMarkTriggers(const CommandPhraseMatcher& phrases, TextView text) {
  const Text lower = base::unicode::to_lower(text);
  std::vector<std::string> found;
  for (const SpokenCommandRow* row : phrases.definitions()) {
    if (row->action != VoiceCommandAction::insertPunctuation || row->trigger.empty()) continue;
    for (std::size_t at = lower.find(row->trigger); at != Text::npos; at = lower.find(row->trigger, at + 1)) {
      if (wordBoundary(lower, at) && wordBoundary(lower, at + row->trigger.size())) {
        found.push_back(toUtf8(row->trigger));
        break;
      }
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

VoiceCommandProcessor::VoiceCommandProcessor(Deps deps)
    : deps_(std::move(deps)), phrases_(deps_.macroTracked), log_(deps_.logger, "VoiceCommand") {}

void VoiceCommandProcessor::resetChunkBuffer() {
  lookback_.reset();
  heldStarter_.reset();
  debug("Chunk buffer reset for new session");
}

void VoiceCommandProcessor::throwIfUnverified(const FailurePtr& failure) const {
  if (dynamic_cast<const TextWriteUnverifiedFailure*>(failure.get())) throw FailureException(failure);
}

QCoro::Task<bool> VoiceCommandProcessor::trackedMacroHasFields() {
  if (!deps_.macroTracked || !deps_.macroTracked() || !deps_.trackedMacroHasPlaceholders) co_return false;
  co_return co_await deps_.trackedMacroHasPlaceholders();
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
      debug("Stitched held parameterized starter into " + base::text_shape(working));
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
      debug("Parameterized command: " + base::text_shape(match->phrase) + " (action=VoiceCommandAction." +
            std::string(memberName(match->action)) + ", args=" + formatCommandArgs(match->arguments) +
            ", before=" + base::text_shape(match->textBefore) + ", after=" + base::text_shape(match->textAfter) +
            ", lookback=" + std::to_string(match->lookbackConsumed) + ")");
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
  if (phrase && phrase->command->macroScoped && !co_await trackedMacroHasFields()) {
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
        if (m.crossChunk) {
          log_.info("Cross-chunk inline macro: " + inQuotes(m.macro->name) +
                    " (consumed: " + std::to_string(m.lookbackConsumed) + ")");
        }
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
        debug("Holding incomplete parameterized command " + base::text_shape(*heldStarter_) + " (not injecting)");
        co_return VoiceCommandDetection({.textAfter = working});
      }
      remember(std::nullopt, 0);
      if (!options.exactTriggerOnly && options.useChunkLookback && deps_.debug) {
        const std::vector<std::string> triggers = wholeWordMarkTriggers(phrases_, text);
        if (!triggers.empty()) {
          debug("No punctuation match for text containing triggers: " + joined(triggers, ", ") +
                " (text=" + base::text_shape(text) + ")");
        }
      }
      co_return plain(text);
    }
    const MacroTriggerMatchFields& m = found->fields();
    log_.info("Voice command detected: " + inQuotes(m.macro->audioTrigger) + " -> " + toUtf8(m.macro->name) +
              " (crossChunk=" + (m.crossChunk ? "true" : "false") +
              ", lookbackConsumed=" + std::to_string(m.lookbackConsumed) + ")");
    bool deleted = false;
    if (m.crossChunk && m.lookbackConsumed > 0) {
      log_.info("Cross-chunk macro: deleting " + std::to_string(m.lookbackConsumed) + " chars (lookbackText=" +
                (m.lookbackText ? base::text_shape(*m.lookbackText) : std::string("n/a")) + ")");
      const Outcome<DeletedSpan> removal = co_await deps_.deletion.deleteLookbackText(m.lookbackConsumed, m.lookbackText);
      if (removal.ok()) {
        deleted = true;
      } else {
        throwIfUnverified(removal.failurePtr());
        log_.warning("Failed to delete lookback text for cross-chunk macro: " + toUtf8(removal.failure().message()));
      }
    }
    if (!m.textBefore.empty()) {
      log_.info("Text before macro: " + base::text_shape(m.textBefore));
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
      // The macro as the field got it, each placeholder as it is shown
      // there: the session's transcript holds what the field holds, so a
      // placeholder filled later is found in it.
      out.replacementText =
          parseMacroTemplate(m.macro->originalText.value_or(m.macro->text), m.macro->placeholders)->text;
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
  if (command.prefixSymbol) {
    auto [before, moved] = applyPrefixSymbol(out.textBefore, replacement);
    if (moved != replacement) {
      log_.info("Prefix symbol formatting: " + base::text_shape(out.textBefore) + " + " + inQuotes(replacement) +
                " \u2192 " + base::text_shape(before) + " + " + base::text_shape(moved));
    }
    out.textBefore = std::move(before);
    replacement = std::move(moved);
  }
  if (phrase->crossChunk) {
    log_.info("Cross-chunk command detected: " + inQuotes(command.trigger) + " -> " + inQuotes(replacement) +
              " (consumed: " + std::to_string(phrase->lookbackConsumed) + ")");
  } else {
    log_.info("Built-in command detected: " + inQuotes(command.trigger) + " -> " + inQuotes(replacement) +
              " (text before: \"" + std::to_string(out.textBefore.size()) + " chars\")");
  }
  if (command.action == VoiceCommandAction::insertPunctuation) {
    debug("Punctuation command: " + inQuotes(command.trigger) + " -> " + inQuotes(replacement) +
          " (before=" + base::text_shape(out.textBefore) + ", after=" + base::text_shape(textAfter) +
          ", lookback=" + std::to_string(phrase->lookbackConsumed) +
          ", crossChunk=" + (phrase->crossChunk ? "true" : "false") + ")");
  }
  out.type = VoiceCommandResultType::replacement;
  out.replacementText = std::move(replacement);
  out.joinNext = phrase->joinsDigits();
  co_return VoiceCommandDetection(std::move(out));
}

}  // namespace app
