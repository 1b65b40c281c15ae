#include "app/onboarding/practice_form.h"

#include <utility>

#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;
using base::RegexFlags;

Text trimmed(TextView text) { return Text(base::unicode::strip(text)); }

const Regex& whitespaceRun() {
  static const Regex pattern(U"\\s+");
  return pattern;
}

struct VitalPattern {
  const char32_t* key;
  Regex pattern;
};

const std::vector<VitalPattern>& vitalPatterns() {
  static const std::vector<VitalPattern> patterns = [] {
    std::vector<VitalPattern> list;
    list.push_back({U"temperature", Regex(U"\\b(?:temp|temperature)\\s*(?:is\\s*)?(\\d+(?:\\.\\d+)?)",
                                          RegexFlags::case_insensitive)});
    list.push_back({U"heart_rate", Regex(U"\\b(?:heart\\s*rate|pulse)\\s*(?:is\\s*)?(\\d+)",
                                         RegexFlags::case_insensitive)});
    list.push_back({U"blood_pressure",
                    Regex(U"\\b(?:bp|blood\\s*pressure)\\s*(?:is\\s*)?(\\d+\\s*(?:/|over)\\s*\\d+)",
                          RegexFlags::case_insensitive)});
    list.push_back({U"oxygen_saturation",
                    Regex(U"\\b(?:o2\\s*sat|oxygen\\s*saturation)\\s*(?:is\\s*)?(\\d+\\s*%?)",
                          RegexFlags::case_insensitive)});
    return list;
  }();
  return patterns;
}

}  // namespace

const Regex& nextFieldCommand() {
  static const Regex pattern(U"\\bnext\\s+field\\b", RegexFlags::case_insensitive);
  return pattern;
}

const Regex& goToEndCommand() {
  static const Regex pattern(U"\\bgo\\s+to\\s+end\\b", RegexFlags::case_insensitive);
  return pattern;
}

Text fromFirstWordCharacter(TextView text) {
  static const Regex wordCharacter(U"[a-z0-9]", RegexFlags::case_insensitive);
  const std::optional<base::Match> first = wordCharacter.search(text);
  return first ? Text(text.substr(first->start())) : Text();
}

Text capPracticeText(const Text& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  return Text(base::unicode::rstrip(TextView(text).substr(0, limit)));
}

PracticeForm PracticeForm::vitals() {
  PracticeForm form;
  const auto plain = [&form](const char32_t* text) { form.parts_.push_back({text, kPlain}); };
  const auto field = [&form](const char32_t* key, const char32_t* label) {
    form.parts_.push_back({{}, form.fields_.size()});
    form.fields_.push_back({key, label, {}});
  };
  plain(U"Vital signs: BP ");
  field(U"blood_pressure", U"blood pressure");
  plain(U", HR ");
  field(U"heart_rate", U"heart rate");
  plain(U", Temp ");
  field(U"temperature", U"temperature");
  plain(U", O2 Sat ");
  field(U"oxygen_saturation", U"oxygen saturation");
  plain(U"%.");
  return form;
}

std::vector<PracticeField> PracticeForm::fields() const { return fields_; }

Text PracticeForm::templateText() const {
  Text text;
  for (const Part& part : parts_) text += part.field == kPlain ? part.text : U"{{" + fields_[part.field].key + U"}}";
  return text;
}

Text PracticeForm::macroText() const {
  Text text;
  for (const Part& part : parts_) {
    text += part.field == kPlain ? part.text : U"{{" + fields_[part.field].label + U"}}";
  }
  return text;
}

std::vector<Text> PracticeForm::fieldRefs() const {
  std::vector<Text> refs;
  for (const PracticeField& field : fields_) refs.push_back(field.key);
  return refs;
}

std::vector<MacroSegment> PracticeForm::segments() const {
  std::vector<MacroSegment> segments;
  for (const Part& part : parts_) {
    if (part.field == kPlain) {
      segments.emplace_back(MacroSegmentText({.text = part.text}));
      continue;
    }
    const PracticeField& field = fields_[part.field];
    segments.emplace_back(MacroSegmentField(
        {.label = field.key, .value = field.value, .active = !finished() && part.field == currentIndex_}));
  }
  if (!overflow_.empty()) segments.emplace_back(MacroSegmentText({.text = U" " + overflow_}));
  return segments;
}

void PracticeForm::finish() {
  currentIndex_ = fields_.size();
  buffer_.clear();
}

void PracticeForm::applyMappedValues(const PracticeFieldValues& values) {
  for (PracticeField& field : fields_) {
    const auto found = values.find(field.key);
    field.value = found == values.end() ? Text() : capPracticeText(trimmed(found->second), 120);
  }
  finish();
}

bool PracticeForm::hasAnyValue() const {
  for (const PracticeField& field : fields_) {
    if (!field.value.empty()) return true;
  }
  return false;
}

void PracticeForm::selectField(std::size_t index) {
  if (index >= fields_.size()) return;
  currentIndex_ = index;
  buffer_ = fields_[index].value;
}

void PracticeForm::setCurrentValue(const Text& text) {
  if (finished()) return;
  fields_[currentIndex_].value = text;
  buffer_ = text;
}

Text PracticeForm::currentValue() const { return finished() ? Text() : fields_[currentIndex_].value; }

void PracticeForm::setCurrentCollected(const Text& value, const Text& buffer) {
  if (finished()) return;
  fields_[currentIndex_].value = value;
  buffer_ = buffer;
}

void PracticeForm::appendOverflow(const Text& text) {
  Text cleaned = nextFieldCommand().replace(text, U" ");
  cleaned = goToEndCommand().replace(cleaned, U" ");
  cleaned = trimmed(whitespaceRun().replace(cleaned, U" "));
  cleaned = fromFirstWordCharacter(cleaned);
  if (cleaned.empty()) return;
  overflow_ = overflow_.empty() ? cleaned : overflow_ + U" " + cleaned;
  overflow_ = capPracticeText(overflow_, 240);
}

PracticeFieldValues extractVitals(const std::vector<Text>& fieldRefs, const Text& transcript) {
  static const Regex over(U"\\s+over\\s+");
  PracticeFieldValues values;
  for (const Text& key : fieldRefs) {
    for (const VitalPattern& vital : vitalPatterns()) {
      if (key != vital.key) continue;
      const std::optional<base::Match> match = vital.pattern.search(transcript);
      if (!match) break;
      values[key] = trimmed(over.replace(match->str(1), U"/"));
      break;
    }
  }
  return values;
}

Macro demoExamMacro() {
  const Text text = PracticeForm::vitals().macroText();
  return Macro({.id = -1,
                .name = U"Demo Exam",
                .text = text,
                .textType = U"DYNAMIC_TEXT",
                .audioTrigger = U"insert Demo Exam",
                .isReadOnly = true,
                .isActive = true,
                .originalText = text,
                .replacesOrbiskMacro = false});
}

}  // namespace app
