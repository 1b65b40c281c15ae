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

void appendQuoted(std::string& out, const Text& text) {
  out += '"';
  appendValue(out, text);
  out += '"';
}

}  // namespace

void ProcessedTranscriptFields::appendOwnString(std::string& out) const {
  out += "ProcessedTranscript(original: ";
  appendQuoted(out, original);
  out += ", processed: ";
  appendQuoted(out, processed);
  out += ", addedSpace: ";
  appendValue(out, addedSpace);
  out += ", suppressedNumericSpace: ";
  appendValue(out, suppressedNumericSpace);
  out += ", capitalized: ";
  appendValue(out, capitalized);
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

}  // namespace app
