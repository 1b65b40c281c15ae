#include "app/injection/plan/injection_plan.h"

#include <algorithm>

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(TextSegment);
APP_RECORD_INSTANCE(DeferredTextSegment);
APP_RECORD_INSTANCE(PunctuationSegment);
APP_RECORD_INSTANCE(ActionSegment);
APP_RECORD_INSTANCE(InjectionPlan);

namespace {

using A = VoiceCommandAction;

void appendLookback(std::string& out, std::int64_t count, const std::optional<Text>& text) {
  out += "lookbackDeleteCount: ";
  appendValue(out, count);
  out += ", lookbackText: ";
  appendCharCount(out, text);
}

template <class Segment>
bool every(const InjectionPlan& plan) {
  const auto& segments = plan->segments;
  return !segments.empty() && std::all_of(segments.begin(), segments.end(), [](const InjectionSegment& segment) {
           return std::holds_alternative<Segment>(segment);
         });
}

}  // namespace

void TextSegmentFields::appendOwnString(std::string& out) const {
  out += "InjectionSegment.text(";
  appendCharCount(out, text);
  out += ')';
}

void DeferredTextSegmentFields::appendOwnString(std::string& out) const {
  out += "InjectionSegment.deferredText(";
  appendCharCount(out, text);
  out += ')';
}

void PunctuationSegmentFields::appendOwnString(std::string& out) const {
  out += "InjectionSegment.punctuation(trigger: ";
  appendValue(out, trigger);
  out += ", replacement: ";
  appendCharCount(out, replacement);
  out += ", ";
  appendLookback(out, lookbackDeleteCount, lookbackText);
  out += ')';
}

void ActionSegmentFields::appendOwnString(std::string& out) const {
  out += "InjectionSegment.action(action: ";
  appendValue(out, action);
  out += ", parameters: ";
  appendValue(out, parameters);
  out += ", ";
  appendLookback(out, lookbackDeleteCount, lookbackText);
  out += ')';
}

void InjectionPlanFields::appendOwnString(std::string& out) const {
  out += "InjectionPlan(segments: ";
  appendValue(out, segments);
  out += ", isMacro: ";
  appendValue(out, isMacro);
  out += ", macroName: ";
  appendValue(out, macroName);
  out += ", error: ";
  appendValue(out, error);
  out += ", replacements: ";
  out += std::to_string(replacements.size());
  out += ", warnings: ";
  appendValue(out, warnings);
  out += ')';
}

InjectionPlan refusedPlan(VoiceCommandError error) { return InjectionPlan({.error = error}); }

bool isTextOnly(const InjectionPlan& plan) { return every<TextSegment>(plan); }

bool isActionOnly(const InjectionPlan& plan) { return every<ActionSegment>(plan); }

bool needsHandOffCheck(const InjectionPlan& plan) {
  const auto& segments = plan->segments;
  return !segments.empty() && !plan->isMacro &&
         std::none_of(segments.begin(), segments.end(), [](const InjectionSegment& segment) {
           return std::holds_alternative<ActionSegment>(segment);
         });
}

bool actionNeedsDestination(VoiceCommandAction action) {
  switch (action) {
    case A::capsOn:
    case A::capsOff:
    case A::copyText:
    case A::copyRange:
    case A::copySelection:
    case A::flowMode:
    case A::contextualEditMode:
      return false;
    default:
      return true;
  }
}

}  // namespace app
