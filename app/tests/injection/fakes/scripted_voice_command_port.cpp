/*
 * Each method appends a line to `calls` first, then answers from the scripted maps, sets and
 * queue, so a call that ends in a failure or waits at the gate is still recorded. Lookups by text
 * leave their entries in place and repeat their answer, while deletion results and the last
 * deleted word are used up as they are given. The four deletions share one queue through
 * `nextDeletion`.
 */
#include "app/tests/injection/fakes/scripted_voice_command_port.h"

#include <utility>

namespace app::test {
namespace {

// Returned as a plain failure pointer so that outcomes of different value types can be built from
// it.
FailurePtr unconfirmed() {
  return makeFailure<TextWriteUnverifiedFailure>(
      "The editor did not confirm the insertion. Check the document before retrying.");
}

// Matches the whole text exactly and returns a copy, so the same text gets the same answer on the
// next call.
template <class Value>
std::optional<Value> found(const std::map<Text, Value>& scripted, const Text& text) {
  const auto it = scripted.find(text);
  if (it == scripted.end()) return std::nullopt;
  return it->second;
}

}  // namespace

QCoro::Task<VoiceCommandDetection> ScriptedVoiceCommandPort::detectCommand(Text text, List<Macro> macros,
                                                                           VoiceCommandDetectOptions options) {
  static_cast<void>(macros);
  calls.push_back("detectCommand " + toUtf8(text) + (options.crossCommitContext ? " cross" : ""));
  // The lookup comes after the wait, so a detection scripted while the call is held still counts.
  if (detectionGate != nullptr) co_await detectionGate->wait();
  if (auto detection = found(detections, text)) co_return *detection;
  // `text` is moved only here, once the log line and the lookup have used it.
  co_return VoiceCommandDetection({.textBefore = std::move(text), .handsTextBack = true});
}

std::optional<ParameterizedCommandMatch> ScriptedVoiceCommandPort::bestParameterizedMatch(
    const Text& text, const Set<Text>&, const std::optional<Text>&) {
  calls.push_back("bestParameterizedMatch " + toUtf8(text));
  return found(parameterizedMatches, text);
}

std::optional<VoiceCommand> ScriptedVoiceCommandPort::findBestPhraseMatch(const Text& text) {
  calls.push_back("findBestPhraseMatch " + toUtf8(text));
  return found(phraseMatches, text);
}

std::optional<MacroTriggerMatch> ScriptedVoiceCommandPort::matchMacroTrigger(const Text& text, const List<Macro>&,
                                                                             bool, bool) {
  calls.push_back("matchMacroTrigger " + toUtf8(text));
  return found(macroMatches, text);
}

QCoro::Task<Outcome<bool>> ScriptedVoiceCommandPort::executePunctuationTrigger(
    Text trigger, std::optional<char32_t> lastCharacter, std::optional<Text> replacementText,
    std::optional<FocusedTextInfo> fieldRead) {
  static_cast<void>(lastCharacter);
  static_cast<void>(fieldRead);
  // A missing replacement is logged like an empty one: the line ends with the space after the
  // trigger.
  calls.push_back("executePunctuationTrigger " + toUtf8(trigger) + " " + toUtf8(replacementText.value_or(Text())));
  if (unverified.contains("executePunctuationTrigger")) co_return unconfirmed();
  co_return !untypedMarks.contains(trigger);
}

QCoro::Task<Outcome<VoiceActionOutcome>> ScriptedVoiceCommandPort::executeAction(
    VoiceCommandAction action, std::optional<VoiceCommandArgs> args) {
  static_cast<void>(args);
  calls.push_back("executeAction " + std::string(memberName(action)));
  // The set holds method names, so one entry makes every action fail, whatever `actionOutcomes`
  // says.
  if (unverified.contains("executeAction")) co_return unconfirmed();
  const auto it = actionOutcomes.find(action);
  co_return it == actionOutcomes.end() ? VoiceActionOutcome({.succeeded = true}) : VoiceActionOutcome(it->second);
}

std::optional<Text> ScriptedVoiceCommandPort::takeLastDeletedWord() {
  calls.push_back("takeLastDeletedWord");
  // Clears the word as it hands it over; a second call gives none unless the test sets it again.
  return std::exchange(lastDeletedWord, std::nullopt);
}

QCoro::Task<Outcome<FocusedTextInfo>> ScriptedVoiceCommandPort::requireFocusedText(Text operation) {
  calls.push_back("requireFocusedText " + toUtf8(operation));
  if (!read) co_return makeFailure<TextAutomationFailure>("Cannot " + toUtf8(operation));
  co_return FocusedTextInfo(*read);
}

// An unconfirmed call returns before the queue is touched, so its scripted result stays for the
// next deletion. Results go by call order, not by method: with a failure and then a span queued,
// `deleteRange` followed by `deleteCharacters` gives the failure first and the span second.
Outcome<DeletedSpan> ScriptedVoiceCommandPort::nextDeletion(const char* call, DeletedSpan asked) {
  if (unverified.contains(call)) return unconfirmed();
  if (deletionResults.empty()) return asked;
  // Moved out before the pop, which destroys the front element.
  Outcome<DeletedSpan> next = std::move(deletionResults.front());
  deletionResults.pop_front();
  return next;
}

QCoro::Task<Outcome<DeletedSpan>> ScriptedVoiceCommandPort::deleteRange(DeletedSpan span) {
  // Logged as start+length: a span of 3 from 4 reads "deleteRange 4+3".
  calls.push_back("deleteRange " + std::to_string(span->start) + "+" + std::to_string(span->length));
  co_return nextDeletion("deleteRange", span);
}

QCoro::Task<Outcome<DeletedSpan>> ScriptedVoiceCommandPort::deleteCharacters(std::int64_t count) {
  calls.push_back("deleteCharacters " + std::to_string(count));
  co_return nextDeletion("deleteCharacters", DeletedSpan({.length = count}));
}

QCoro::Task<Outcome<DeletedSpan>> ScriptedVoiceCommandPort::deleteLookbackText(std::int64_t count,
                                                                               std::optional<Text> expectedText) {
  calls.push_back("deleteLookbackText " + std::to_string(count) + " " + toUtf8(expectedText.value_or(Text())));
  co_return nextDeletion("deleteLookbackText", DeletedSpan({.length = count}));
}

QCoro::Task<Outcome<Unit>> ScriptedVoiceCommandPort::deleteContent(Text text) {
  calls.push_back("deleteContent " + toUtf8(text));
  // Takes a queue entry like the other deletions, but only its success or failure reaches the
  // caller; the span is dropped.
  const Outcome<DeletedSpan> result =
      nextDeletion("deleteContent", DeletedSpan({.length = static_cast<std::int64_t>(text.size())}));
  if (!result.ok()) co_return result.failurePtr();
  co_return Unit();
}

}  // namespace app::test
