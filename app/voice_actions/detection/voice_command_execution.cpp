// The executing side of the command processor: spoken marks, line breaks,
// Tab and Shift+Tab, the action hand-off, the spoken block macro, and the
// injection side's view of the matchers. A write the editor did not
// confirm is never absorbed: it comes back on the failure side, so that the
// plan stops writing.
#include <algorithm>

#include "app/dictation/spoken_command_tables.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/placeholders/tab_nav.h"
#include "app/voice_actions/detection/voice_command_processor.h"
#include "app/voice_actions/execution/executor_support.h"
#include "app/voice_actions/matching/macro_trigger_matcher.h"
#include "app/voice_actions/matching/voice_command_rules.h"
#include "base/failure.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

using voice_action_support::isWriteUnverified;
using voice_action_support::unixLineBreaks;

using A = VoiceCommandAction;

constexpr int kEnter = 13;

bool isAttachingMark(char32_t c) { return TextView(U".,;:!?").find(c) != TextView::npos; }

std::optional<char32_t> characterBeforeCaret(const FocusedTextInfo& read) {
  const std::int64_t caret = read->toLocalOffset(read->caret);
  if (caret <= 0 || caret > static_cast<std::int64_t>(read->text.size())) return std::nullopt;
  return read->text[static_cast<std::size_t>(caret - 1)];
}

}  // namespace

MarkDecision decideMark(char32_t before, TextView replacement) {
  std::size_t lead = 0;
  while (lead < replacement.size() && isEcmaSpace(replacement[lead])) ++lead;
  const TextView trimmed = replacement.substr(lead);
  if (!trimmed.empty()) {
    const char32_t first = trimmed.front();
    if (isAttachingMark(before) && isAttachingMark(first)) {
      return {PunctuationDecisionAction::replace, Text(trimmed)};
    }
    if (before == first) {
      const TextView rest = replacement.substr(replacement.find(first) + 1);
      if (trimSpace(rest).empty()) return {PunctuationDecisionAction::skip, Text()};
      return {PunctuationDecisionAction::insert, Text(rest)};
    }
  }
  return {PunctuationDecisionAction::insert, Text(replacement)};
}

// ---- The port's face ----

QCoro::Task<VoiceCommandDetection> VoiceCommandProcessor::detectCommand(Text text, List<Macro> macros,
                                                                        VoiceCommandDetectOptions options) {
  const VoiceCommandDetectionOptions own{
      .holdIncompleteCommands = options.syncSliceMode,
      .exactTriggerOnly = options.exactTriggerOnly,
      .useChunkLookback = options.crossCommitContext};
  QCoro::Task<VoiceCommandDetection> detecting = detectCommand(std::move(text), std::move(macros), own);
  co_return co_await std::move(detecting);
}

std::optional<ParameterizedCommandMatch> VoiceCommandProcessor::bestParameterizedMatch(
    const Text& text, const Set<Text>& acceptedCommandIds, const std::optional<Text>& heldCommand) {
  // The copy commands are always open; the others only when accepted.
  std::set<Text> excluded;
  for (const char32_t* key : {U"select", U"delete", U"capitalize", U"go_to"}) {
    if (!acceptedCommandIds.contains(Text(key))) excluded.insert(Text(key));
  }
  const Text searched = heldCommand ? Text(trimSpace(*heldCommand + U" " + text)) : text;
  const auto match = parameterized_.bestMatch(searched, excluded);
  if (!match) return std::nullopt;
  const auto heldLength = heldCommand ? static_cast<std::size_t>(trimSpace(*heldCommand).size()) : 0;
  return ParameterizedCommandMatch({.commandId = match->key,
                                    .action = match->action,
                                    .args = match->arguments,
                                    .textBefore = match->textBefore,
                                    .textAfter = match->textAfter,
                                    .straddlesHeldPrefix = heldCommand && match->matchStart < heldLength});
}

std::optional<VoiceCommand> VoiceCommandProcessor::findBestPhraseMatch(const Text& text) {
  const auto match = phrases_.findBestMatch(text);
  if (!match || !trimSpace(match->textBefore).empty() || !stripTrailingPunct(match->textAfter).empty()) {
    return std::nullopt;
  }
  const SpokenCommandRow& row = *match->command;
  return VoiceCommand({.trigger = Text(row.trigger),
                       .action = row.action,
                       .actOnInterim = row.actOnInterim,
                       .argument = Text(row.replacement.value_or(TextView()))});
}

std::optional<MacroTriggerMatch> VoiceCommandProcessor::matchMacroTrigger(const Text& text, const List<Macro>& macros,
                                                                          bool inlineOnly, bool wholeText) {
  return app::matchMacroTrigger(text, macros, MacroTriggerOptions{.inlineOnly = inlineOnly, .wholeText = wholeText});
}

QCoro::Task<Outcome<FocusedTextInfo>> VoiceCommandProcessor::requireFocusedText(Text operation) {
  return deps_.deletion.requireFocusedText(std::move(operation));
}

QCoro::Task<Outcome<DeletedSpan>> VoiceCommandProcessor::deleteRange(DeletedSpan span) {
  return deps_.deletion.deleteRange(std::move(span));
}

QCoro::Task<Outcome<DeletedSpan>> VoiceCommandProcessor::deleteCharacters(std::int64_t count) {
  return deps_.deletion.deleteCharacters(count);
}

QCoro::Task<Outcome<DeletedSpan>> VoiceCommandProcessor::deleteLookbackText(std::int64_t count,
                                                                            std::optional<Text> expectedText) {
  return deps_.deletion.deleteLookbackText(count, std::move(expectedText));
}

QCoro::Task<Outcome<Unit>> VoiceCommandProcessor::deleteContent(Text text) {
  return deps_.deletion.deleteContent(std::move(text));
}

// ---- Actions ----

QCoro::Task<Outcome<VoiceActionOutcome>> VoiceCommandProcessor::executeAction(VoiceCommandAction action,
                                                                              std::optional<VoiceCommandArgs> args) {
  if (action == A::insertTab || action == A::insertShiftTab) {
    QCoro::Task<Outcome<bool>> tabbing = tabNavigate(action == A::insertShiftTab);
    const Outcome<bool> moved = co_await std::move(tabbing);
    if (!moved.ok()) co_return moved.failurePtr();
    co_return VoiceActionOutcome({.succeeded = moved.value()});
  }
  // A break left by an action run elsewhere (a handheld button) is not
  // this one's.
  deps_.actions.takeTypedBreak();
  const ActionTask task = deps_.actions.execute(action, std::move(args));
  const Outcome<Unit> outcome = co_await task();
  std::optional<Text> typedBreak = deps_.actions.takeTypedBreak();
  if (outcome.ok()) co_return VoiceActionOutcome({.succeeded = true, .typedBreak = std::move(typedBreak)});
  if (isWriteUnverified(outcome.failure())) co_return outcome.failurePtr();
  // The message is the user's (a phrase not found is quoted in it): the log
  // has its kind and shape.
  log_.warning("Action command failed: " + std::string(outcome.failure().kindName()) + " " +
               base::text_shape(outcome.failure().message()));
  co_return VoiceActionOutcome({.succeeded = false, .warning = outcome.failure().message()});
}

QCoro::Task<Outcome<bool>> VoiceCommandProcessor::tabNavigate(bool shift) {
  log_.info(std::string("Tab navigation via voice: shift=") + (shift ? "true" : "false"));
  QCoro::Task<Outcome<bool>> navigating = navigateFields(
      shift, {.previous = "Document has placeholders or accepted history - previous placeholder",
              .next = "Document has placeholders or accepted history - accepting current and moving to next placeholder",
              .noneShift = "No placeholders in document and tabNavigate() returned false - ignoring",
              .none = "No placeholders in document and tabNavigate() returned false - ignoring"});
  co_return co_await std::move(navigating);
}

QCoro::Task<Outcome<bool>> VoiceCommandProcessor::navigateFields(bool shift, FieldNavigationLines lines) {
  QCoro::Task<bool> asking = deps_.tabs.documentHasPlaceholders();
  bool placeholders = co_await std::move(asking);
  if (!placeholders && shift) {
    QCoro::Task<bool> pending = deps_.tabs.isFocusOnPendingPlaceholderField();
    placeholders = co_await std::move(pending);
  }
  if (placeholders) {
    log_.info(shift ? lines.previous : lines.next);
    // A commit's command runs inside the commit's coordinated edit.
    std::optional<Outcome<Unit>> navigated;
    try {
      QCoro::Task<Outcome<Unit>> navigating = deps_.tabs.navigateWithinEdit(!shift);
      navigated = co_await std::move(navigating);
    } catch (const FailureException&) {
      throw;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      log_.error("Placeholder navigation threw unexpectedly", "", {}, error);
    }
    if (!navigated) co_return true;
    const Outcome<Unit>& moved = *navigated;
    if (!moved.ok()) {
      if (isWriteUnverified(moved.failure())) co_return moved.failurePtr();
      log_.error("Placeholder navigation failed: " + toUtf8(moved.failure().message()), "", {}, {});
      if (!dynamic_cast<const NoNearbyPlaceholderFailure*>(moved.failurePtr().get())) {
        deps_.tabs.reportFieldNotSelected();
      }
    } else {
      log_.info("Placeholder navigation succeeded");
    }
    co_return true;
  }
  QCoro::Task<Outcome<bool>> tabbing = deps_.tabs.tabNavigate(!shift);
  const Outcome<bool> tabbed = co_await std::move(tabbing);
  if (!tabbed.ok() || !tabbed.value()) {
    log_.info(shift ? lines.noneShift : lines.none);
  } else {
    log_.info("Tab navigation succeeded via tabNavigate()");
  }
  co_return true;
}

// ---- Spoken marks and built-in commands ----

QCoro::Task<Outcome<bool>> VoiceCommandProcessor::executePunctuationTrigger(Text trigger,
                                                                            std::optional<char32_t> lastCharacter,
                                                                            std::optional<Text> replacementText,
                                                                            std::optional<FocusedTextInfo> read) {
  const Text key = base::unicode::to_lower(trigger);
  const SpokenCommandRow* row = nullptr;
  for (const SpokenCommandRow* definition : phrases_.definitions()) {
    if (base::unicode::to_lower(definition->trigger) == key) {
      row = definition;
      break;
    }
  }
  const bool supplied = replacementText && !replacementText->empty();
  if (!row && !supplied) {
    log_.warning("No built-in command for punctuation trigger " + inQuotes(trigger) +
                 " and no replacement text supplied; nothing inserted");
    co_return false;
  }
  // A supplied replacement wins over the catalogue's: after the currency
  // rule it holds the number moved behind the sign ("$5"), which the
  // catalogue's "$" would lose.
  Text replacement = supplied ? *replacementText : Text(row->replacement.value_or(TextView()));
  try {
    QCoro::Task<Outcome<bool>> executing = executeBuiltInCommand(row, std::move(replacement), lastCharacter, read);
    co_return co_await std::move(executing);
  } catch (const FailureException&) {
    throw;
  } catch (...) {
    log_.error("Exception executing built-in command: " + base::failure_message(std::current_exception()), "", {}, {});
  }
  co_return false;
}

QCoro::Task<Outcome<bool>> VoiceCommandProcessor::executeBuiltInCommand(const SpokenCommandRow* row, Text replacement,
                                                                        std::optional<char32_t> before,
                                                                        std::optional<FocusedTextInfo> read) {
  if (replacement.empty()) co_return false;
  const A action = row ? row->action : A::insertPunctuation;
  log_.info("Executing built-in command: " + (row ? toUtf8(row->trigger) : std::string()) + " -> " +
            inQuotes(replacement));
  if (action == A::insertTab || action == A::insertShiftTab) {
    const bool shift = action == A::insertShiftTab;
    log_.info(std::string("Tab command: shift=") + (shift ? "true" : "false"));
    QCoro::Task<Outcome<bool>> tabbing =
        navigateFields(shift, {.previous = "Document has placeholders or accepted history - previous",
                               .next = "Document has placeholders or accepted history - accept and next",
                               .noneShift = "No placeholders - ignoring shift+tab",
                               .none = "No placeholders in document - ignoring tab"});
    co_return co_await std::move(tabbing);
  }
  if (action == A::insertNewline) {
    QCoro::Task<Outcome<bool>> breaking = insertNewlineText(std::move(replacement));
    co_return co_await std::move(breaking);
  }
  Text typed = std::move(replacement);
  if (action == A::insertPunctuation) {
    if (!read) {
      const Outcome<std::optional<FocusedTextInfo>> fresh = co_await deps_.field.getFocusedTextInfo();
      if (fresh.ok()) read = fresh.value();
    }
    if (!before && read) before = characterBeforeCaret(*read);
    if (before) {
      const MarkDecision decision = decideMark(*before, typed);
      if (decision.action == PunctuationDecisionAction::skip) {
        debug("Skipped duplicate punctuation command at caret");
        co_return true;
      }
      if (decision.action == PunctuationDecisionAction::replace) {
        if (read) {
          QCoro::Task<Outcome<bool>> replacing = replaceMarkBeforeCaret(*read, *before, decision.text);
          const Outcome<bool> replaced = co_await std::move(replacing);
          if (!replaced.ok()) co_return replaced;
          if (replaced.value()) co_return true;
        }
        log_.warning("Could not overwrite the mark before the caret; inserting the spoken mark after it");
      }
      typed = decision.text;
    }
  }
  const Outcome<Unit> inserted = co_await deps_.field.insertText(typed);
  if (!inserted.ok()) {
    if (isWriteUnverified(inserted.failure())) co_return inserted.failurePtr();
    log_.error("Failed to execute built-in command: " + toUtf8(inserted.failure().message()), "", {}, {});
    co_return false;
  }
  log_.info("Built-in command executed successfully");
  co_return true;
}

QCoro::Task<Outcome<bool>> VoiceCommandProcessor::insertNewlineText(Text replacement) {
  const Text text = unixLineBreaks(replacement);
  const int breaks = std::max<int>(1, static_cast<int>(std::count(text.begin(), text.end(), U'\n')));
  const Outcome<Unit> inserted = co_await deps_.field.insertText(text);
  if (inserted.ok()) {
    log_.info("Built-in newline command executed via insertText");
    co_return true;
  }
  if (isWriteUnverified(inserted.failure())) co_return inserted.failurePtr();
  log_.warning("Direct newline insertion failed; falling back to Enter key simulation (" + std::to_string(breaks) +
               ")");
  for (int i = 0; i < breaks; ++i) {
    const Outcome<Unit> pressed = co_await deps_.field.simulateKeyPress(kEnter);
    if (!pressed.ok()) {
      log_.error("Failed newline keypress fallback: " + toUtf8(pressed.failure().message()), "", {}, {});
      co_return false;
    }
  }
  log_.info("Built-in newline command executed via keypress fallback");
  co_return true;
}

QCoro::Task<Outcome<bool>> VoiceCommandProcessor::replaceMarkBeforeCaret(FocusedTextInfo read, char32_t mark,
                                                                         Text text) {
  if (read->caret <= 0 || text.empty()) co_return false;
  const Outcome<Unit> selected = co_await deps_.field.setSelection(read->caret - 1, read->caret, Text(1, mark));
  if (!selected.ok()) co_return false;
  const char32_t first = text.front();
  const Outcome<Unit> replaced = co_await deps_.field.replaceSelection(std::move(text));
  if (!replaced.ok()) {
    if (isWriteUnverified(replaced.failure())) co_return replaced.failurePtr();
    log_.error("Failed punctuation replacement at caret: " + toUtf8(replaced.failure().message()), "", {}, {});
    co_return false;
  }
  log_.info("Replaced punctuation at caret: " + inQuotes(Text(1, mark)) + " -> " + inQuotes(Text(1, first)));
  co_return true;
}

// ---- Block macros ----

QCoro::Task<Outcome<bool>> FieldBlockMacroInsertion::injectTextBeforeMacro(Text text) {
  try {
    QCoro::Task<Outcome<bool>> typing = typeTextBeforeMacro(std::move(text));
    co_return co_await std::move(typing);
  } catch (const FailureException&) {
    throw;
  } catch (...) {
    log_.error("Exception injecting text before macro: " + base::failure_message(std::current_exception()), "", {},
               {});
  }
  co_return false;
}

QCoro::Task<Outcome<std::optional<VoiceCommandError>>> FieldBlockMacroInsertion::insertMacroByVoice(Macro macro) {
  try {
    QCoro::Task<Outcome<std::optional<VoiceCommandError>>> inserting = insertMacro(std::move(macro));
    co_return co_await std::move(inserting);
  } catch (const FailureException&) {
    throw;
  } catch (...) {
    log_.error("Exception inserting macro: " + base::failure_message(std::current_exception()), "", {}, {});
  }
  co_return std::optional<VoiceCommandError>(VoiceCommandError::macroInsertFailed);
}

QCoro::Task<Outcome<bool>> FieldBlockMacroInsertion::typeTextBeforeMacro(Text text) {
  if (text.empty()) co_return true;
  const Outcome<std::optional<FocusedTextInfo>> read = co_await field_.getFocusedTextInfo();
  if (read.ok() && read.value() && (*read.value())->caret > 0) {
    const FocusedTextInfo& info = *read.value();
    const auto caret = static_cast<std::size_t>(info->toLocalOffset(info->caret));
    const TextView before = TextView(info->text).substr(0, std::min(caret, info->text.size()));
    if (!before.empty() && !isEcmaSpace(before.back())) text = U" " + text;
  }
  const char32_t last = text.back();
  if (TextView(U".!?,;:").find(last) == TextView::npos && !isEcmaSpace(last)) text += U".";
  text += U"\n";
  const Outcome<Unit> inserted = co_await field_.insertText(text);
  if (!inserted.ok()) {
    if (isWriteUnverified(inserted.failure())) co_return inserted.failurePtr();
    log_.error("Failed to inject text before macro: " + toUtf8(inserted.failure().message()), "", {}, {});
    co_return false;
  }
  if (debug_) debug_("Injected text before macro: " + base::text_shape(text));
  co_return true;
}

QCoro::Task<Outcome<std::optional<VoiceCommandError>>> FieldBlockMacroInsertion::insertMacro(Macro macro) {
  log_.info("Inserting macro: " + toUtf8(macro->name));
  const Text body = macro->originalText.value_or(macro->text);
  const bool severalLines = body.find_first_of(U"\r\n") != Text::npos;
  const Outcome<std::optional<FocusedTextInfo>> read = co_await field_.getFocusedTextInfo();
  const bool textField = read.ok() && read.value() &&
                         ((*read.value())->isTextField || (*read.value())->textPattern || (*read.value())->valuePattern);
  if (!textField) {
    log_.warning("Macro insert failed: no focused text field");
    co_return std::optional<VoiceCommandError>(VoiceCommandError::macroNeedsTextField);
  }
  QCoro::Task<Outcome<PlaceholderSession>> inserting = insert_(body, macro->placeholders, severalLines);
  const Outcome<PlaceholderSession> inserted = co_await std::move(inserting);
  if (!inserted.ok()) {
    if (isWriteUnverified(inserted.failure())) co_return inserted.failurePtr();
    log_.error("Failed to insert macro: " + toUtf8(inserted.failure().message()), "", {}, {});
    co_return std::optional<VoiceCommandError>(VoiceCommandError::macroInsertFailed);
  }
  log_.info("Macro inserted successfully");
  co_return std::optional<VoiceCommandError>();
}

}  // namespace app
