#include "app/store/records/injection_records.h"

#include <utility>

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(BackgroundCandidateActivity);
APP_RECORD_INSTANCE(TextSpan);
APP_RECORD_INSTANCE(CommandTextSpan);
APP_RECORD_INSTANCE(ProtectedSpan);
APP_RECORD_INSTANCE(RecentEditWindow);
APP_RECORD_INSTANCE(TextReplacement);
APP_RECORD_INSTANCE(ExecutedVoiceCommand);
APP_RECORD_INSTANCE(InjectionResult);
APP_RECORD_INSTANCE(ProcessedTranscript);
APP_RECORD_INSTANCE(TextContext);
APP_RECORD_INSTANCE(WordsOnlyMergeResult);
APP_RECORD_INSTANCE(VoiceCommand);
APP_RECORD_INSTANCE(SeamResolution);

namespace {

void appendLength(std::string& out, const Text& text) {
  out += std::to_string(text.size());
  out += " chars";
}

void appendQuoted(std::string& out, const Text& text) {
  out += '"';
  appendValue(out, text);
  out += '"';
}

}  // namespace

void InjectionResultFields::appendOwnString(std::string& out) const {
  const auto count = [&out](const char* label, std::size_t size) {
    out += label;
    out += std::to_string(size);
  };
  out += "InjectionResult(success: ";
  appendValue(out, success);
  out += ", error: ";
  appendValue(out, error);
  count(", replacements: ", replacements.size());
  count(", commandsExecuted: ", commandsExecuted.size());
  count(", warnings: ", warnings.size());
  out += ", macroInserted: ";
  appendValue(out, macroInserted);
  out += ", injectedText: ";
  appendLength(out, injectedText);
  count(", commandSpans: ", commandSpans.size());
  count(", protectedSpans: ", protectedSpans.size());
  count(", trackedWindows: ", trackedWindows.size());
  out += ", stageDurations: ";
  appendValue(out, stageDurations);
  out += ", failureReason: ";
  appendValue(out, failureReason);
  out += ", datasource: ";
  appendValue(out, datasource);
  out += ", postInsertInfo: ";
  appendValue(out, postInsertInfo);
  out += ')';
}

void ProcessedTranscriptFields::appendOwnString(std::string& out) const {
  out += "ProcessedTranscript(original: ";
  appendLength(out, original);
  out += ", processed: ";
  appendLength(out, processed);
  out += ", addedSpace: ";
  appendValue(out, addedSpace);
  out += ", suppressedNumericSpace: ";
  appendValue(out, suppressedNumericSpace);
  out += ", capitalized: ";
  appendValue(out, capitalized);
  out += ')';
}

void TextContextFields::appendOwnString(std::string& out) const {
  out += "TextContext(textBeforeCursor: ";
  appendLength(out, textBeforeCursor);
  out += ", textAfterCursor: ";
  appendLength(out, textAfterCursor);
  out += ", caretPosition: ";
  appendValue(out, caretPosition);
  out += ", hasSelection: ";
  appendValue(out, hasSelection);
  out += ", selectionStartsWithSeparator: ";
  appendValue(out, selectionStartsWithSeparator);
  out += ", readSucceeded: ";
  appendValue(out, readSucceeded);
  out += ')';
}

void VoiceCommandFields::appendOwnString(std::string& out) const {
  out += "VoiceCommand(trigger: ";
  appendQuoted(out, trigger);
  out += ", action: ";
  appendValue(out, action);
  out += ", actOnInterim: ";
  appendValue(out, actOnInterim);
  out += ')';
}

void SeamResolutionFields::appendOwnString(std::string& out) const {
  out += "SeamResolution(";
  appendValue(out, action);
  out += ", ";
  appendQuoted(out, text);
  out += ')';
}

InjectionResult succeededInjection(List<TextReplacement> replacements, List<Text> warnings) {
  return InjectionResult({.success = true, .replacements = std::move(replacements), .warnings = std::move(warnings)});
}

InjectionResult failedInjection(Text error, std::optional<Text> failureReason) {
  return InjectionResult({.success = false, .error = std::move(error), .failureReason = std::move(failureReason)});
}

std::optional<Map<Text, std::int64_t>> stageDurationsOf(const InjectionResult& result) {
  if (!result->stageDurations || result->stageDurations->empty()) return std::nullopt;
  return result->stageDurations;
}

}  // namespace app
