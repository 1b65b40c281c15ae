#pragma once
// A voice-command port that answers as a test scripts it: detections and
// phrase matches by text (else a `none` that hands the text back, and no
// match), the outcome of each action (else success), whether a mark is
// typed (else yes), deletion results in order (else the span asked for, or
// the count's characters at the field's start), and unconfirmed writes per
// call. It touches no field; every call lands in `calls`, in order. A test
// may hold the detections at a gate (the planner waiting on the port).
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/injection/voice/voice_command_port.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class ScriptedVoiceCommandPort final : public VoiceCommandPort {
 public:
  QCoro::Task<VoiceCommandDetection> detectCommand(Text text, List<Macro> macros,
                                                   VoiceCommandDetectOptions options) override;
  std::optional<ParameterizedCommandMatch> bestParameterizedMatch(const Text& text,
                                                                  const Set<Text>& acceptedCommandIds,
                                                                  const std::optional<Text>& heldCommand) override;
  std::optional<VoiceCommand> findBestPhraseMatch(const Text& text) override;
  std::optional<MacroTriggerMatch> matchMacroTrigger(const Text& text, const List<Macro>& macros, bool inlineOnly,
                                                     bool wholeText) override;
  void resetChunkBuffer() override { calls.push_back("resetChunkBuffer"); }
  QCoro::Task<Outcome<bool>> executePunctuationTrigger(Text trigger, std::optional<char32_t> lastCharacter,
                                                       std::optional<Text> replacementText,
                                                       std::optional<FocusedTextInfo> read) override;
  QCoro::Task<Outcome<VoiceActionOutcome>> executeAction(VoiceCommandAction action,
                                                         std::optional<VoiceCommandArgs> args) override;
  std::optional<Text> takeLastDeletedWord() override;
  QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count) override;
  QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count,
                                                       std::optional<Text> expectedText) override;
  QCoro::Task<Outcome<Unit>> deleteContent(Text text) override;

  std::map<Text, VoiceCommandDetection> detections;
  std::map<Text, VoiceCommand> phraseMatches;
  std::map<Text, ParameterizedCommandMatch> parameterizedMatches;
  std::map<Text, MacroTriggerMatch> macroMatches;
  std::map<VoiceCommandAction, VoiceActionOutcome> actionOutcomes;
  // Punctuation triggers whose mark is not typed.
  std::set<Text> untypedMarks;
  // Results of the deletions, taken in order.
  std::deque<Outcome<DeletedSpan>> deletionResults;
  // What the field read gives; none is the failure "Cannot <operation>".
  std::optional<FocusedTextInfo> read;
  std::optional<Text> lastDeletedWord;
  // Calls ("executeAction", "executePunctuationTrigger", "deleteLookbackText",
  // ...) that report an unconfirmed write.
  std::set<std::string> unverified;
  // Each detection waits here before it answers.
  ManualGate* detectionGate = nullptr;

  std::vector<std::string> calls;

 private:
  Outcome<DeletedSpan> nextDeletion(const char* call, DeletedSpan asked);
};

}  // namespace app::test
