#pragma once
// The practice form of the guided tours: a one-line vital-signs template
// with four fields that the macro and Autofill practices fill inside the
// program, never in a real record; the demo macro built from it; and the
// local reading of spoken vitals that Autofill falls back on.
#include <cstddef>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/store/records/macro_records.h"
#include "app/store/records/text.h"
#include "app/store/records/tour_records.h"

namespace base {
class Regex;
}

namespace app {

// The spoken field commands of the practice: "next field", "go to end".
const base::Regex& nextFieldCommand();
const base::Regex& goToEndCommand();
// `text` from its first letter a-z or digit on; empty without one.
Text fromFirstWordCharacter(TextView text);

struct PracticeField {
  // The id the mappings use, for example "blood_pressure".
  Text key;
  // The name the template shows, for example "blood pressure".
  Text label;
  Text value;
};

// The values mapped onto the form, by field key.
using PracticeFieldValues = std::map<Text, Text>;

// Owned by one practice panel; built fresh for every practice.
class PracticeForm {
 public:
  // "Vital signs: BP {{blood pressure}}, HR {{heart rate}}, Temp
  // {{temperature}}, O2 Sat {{oxygen saturation}}%." with every value
  // empty and the first field current.
  static PracticeForm vitals();

  std::vector<PracticeField> fields() const;
  std::size_t fieldCount() const { return fields_.size(); }
  // Each field written "{{key}}".
  Text templateText() const;
  // Each field written "{{label}}": the demo macro's body.
  Text macroText() const;
  std::vector<Text> fieldRefs() const;
  // The current field's value marked; a non-empty overflow is one last
  // plain piece that begins with a space.
  std::vector<MacroSegment> segments() const;

  std::size_t currentIndex() const { return currentIndex_; }
  bool finished() const { return currentIndex_ >= fields_.size(); }
  const Text& overflow() const { return overflow_; }
  const Text& buffer() const { return buffer_; }

  void finish();
  // Every field takes its mapped value trimmed and cut to 120 characters
  // (empty when absent or blank); then the form is finished.
  void applyMappedValues(const PracticeFieldValues& values);
  bool hasAnyValue() const;

  // Field by field: an index out of range changes nothing.
  void selectField(std::size_t index);
  void setCurrentValue(const Text& text);
  Text currentValue() const;
  // The field being collected and what was dictated for it so far.
  void setCurrentCollected(const Text& value, const Text& buffer);
  void setBuffer(Text buffer) { buffer_ = std::move(buffer); }
  // Moves to the next field (or past the last one).
  void advance() { ++currentIndex_; }
  // Text spoken past the template: the field commands taken out, white
  // space collapsed, led by a word character; at most 240 characters.
  void appendOverflow(const Text& text);

 private:
  struct Part {
    Text text;
    // The field's index in fields_, or none for plain text.
    std::size_t field = kPlain;
  };
  static constexpr std::size_t kPlain = static_cast<std::size_t>(-1);

  std::vector<Part> parts_;
  std::vector<PracticeField> fields_;
  std::size_t currentIndex_ = 0;
  Text overflow_;
  Text buffer_;
};

// `text` when at most `limit` characters, else its first `limit` characters
// without trailing white space.
Text capPracticeText(const Text& text, std::size_t limit);

// The spoken vitals (temperature, heart rate, blood pressure, oxygen
// saturation) found in the transcript, for the fields named after them; a
// lower-case "over" between the pressures becomes "/".
PracticeFieldValues extractVitals(const std::vector<Text>& fieldRefs, const Text& transcript);

// The built-in "Demo Exam" macro the tours publish for the EHR practice.
Macro demoExamMacro();

}  // namespace app
