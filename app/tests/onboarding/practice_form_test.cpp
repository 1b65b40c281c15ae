// The practice form of the tours and the macro practice over it: the
// template, the segments drawn, the mapped values, the spoken vitals, and
// field-by-field dictation with its commands.
#include "app/onboarding/macro_practice.h"

#include <gtest/gtest.h>

#include "app/injection/in_app_text_target.h"

namespace app {
namespace {

// Collects the field values in form order, so a test can compare all four fields at once and catch
// text that landed in the wrong one.
std::vector<Text> values(const PracticeForm& form) {
  std::vector<Text> out;
  for (const PracticeField& field : form.fields()) out.push_back(field.value);
  return out;
}

TEST(PracticeFormTest, TheVitalsFormWritesItsTemplateTheDemoMacroAndItsSegments) {
  PracticeForm form = PracticeForm::vitals();
  // The form's template names its fields with underscores while the demo macro below has spaces in
  // the same places. The two texts are therefore checked separately and cannot be compared with
  // each other.
  EXPECT_EQ(form.templateText(),
            U"Vital signs: BP {{blood_pressure}}, HR {{heart_rate}}, Temp {{temperature}}, O2 Sat "
            U"{{oxygen_saturation}}%.");
  const Macro demo = demoExamMacro();
  EXPECT_EQ(demo->text,
            U"Vital signs: BP {{blood pressure}}, HR {{heart rate}}, Temp {{temperature}}, O2 Sat "
            U"{{oxygen saturation}}%.");
  EXPECT_EQ(demo->id, -1);
  EXPECT_EQ(demo->audioTrigger, U"insert Demo Exam");
  EXPECT_EQ(demo->originalText, demo->text);
  EXPECT_TRUE(demo->isReadOnly);

  std::vector<MacroSegment> segments = form.segments();
  // Four fields sit between five pieces of plain text, from "Vital signs: BP " to the closing
  // "%.", which makes nine segments. Fields take the odd indices: 1 is blood pressure, 3 is heart
  // rate. A new form marks only the first of these two as active.
  ASSERT_EQ(segments.size(), 9u);
  EXPECT_TRUE(std::get<MacroSegmentField>(segments[1])->active);
  EXPECT_FALSE(std::get<MacroSegmentField>(segments[3])->active);

  // A finished form marks no field; the overflow comes last after a space.
  form.finish();
  form.appendOverflow(U"thanks");
  segments = form.segments();
  // The overflow adds a tenth segment after the closing "%."; the nine before it stay in place.
  ASSERT_EQ(segments.size(), 10u);
  for (const MacroSegment& segment : segments) {
    if (const auto* field = std::get_if<MacroSegmentField>(&segment)) {
      EXPECT_FALSE((*field)->active);
    }
  }
  EXPECT_EQ(std::get<MacroSegmentText>(segments.back())->text, U" thanks");
}

TEST(PracticeFormTest, MappedValuesAreTrimmedCutAndAbsentOnesEmptied) {
  PracticeForm form = PracticeForm::vitals();
  EXPECT_FALSE(form.hasAnyValue());
  // 119 letters, then spaces: cut at 120 with the trailing space gone.
  const Text longValue = Text(119, U'a') + U"   bbb";
  // The long value has 125 characters. Its first 120 are the 119 letters and one space, so
  // trimming has to happen after the cut as well, leaving 119. The temperature is blank once
  // trimmed, and oxygen_saturation is missing from the map; both end up as empty strings.
  form.applyMappedValues({{U"blood_pressure", U"  120/80 "}, {U"heart_rate", longValue}, {U"temperature", U"   "}});
  EXPECT_EQ(values(form), (std::vector<Text>{U"120/80", Text(119, U'a'), U"", U""}));
  // Applying mapped values finishes the form even though two of its fields stayed empty.
  EXPECT_TRUE(form.finished());
  EXPECT_TRUE(form.hasAnyValue());
}

TEST(PracticeFormTest, SpokenVitalsAreReadByTheirPatterns) {
  const std::vector<Text> refs = PracticeForm::vitals().fieldRefs();
  const struct {
    const char32_t* transcript;
    PracticeFieldValues expected;
  } rows[] = {
      {U"Temp 98.6, heart rate 124, BP 146 over 88, O2 sat 96%.",
       {{U"temperature", U"98.6"}, {U"heart_rate", U"124"}, {U"blood_pressure", U"146/88"},
        {U"oxygen_saturation", U"96%"}}},
      {U"pulse is 80", {{U"heart_rate", U"80"}}},
      // Only a lower-case "over" becomes a slash.
      {U"BP 120 OVER 80", {{U"blood_pressure", U"120 OVER 80"}}},
      {U"blood pressure is 120 over 80", {{U"blood_pressure", U"120/80"}}},
      {U"BP 146 / 88, O2 sat 96 %", {{U"blood_pressure", U"146 / 88"}, {U"oxygen_saturation", U"96 %"}}},
      {U"nothing to read", {}},
  };
  // A spoken "146 over 88" is rewritten to "146/88", but a slash or percent sign that is already
  // there keeps its spacing, as in "146 / 88" and "96 %". A vital that is not found gets no entry
  // at all, so the last row expects an empty result and not four empty values.
  for (const auto& row : rows) {
    SCOPED_TRACE(toUtf8(row.transcript));
    EXPECT_EQ(extractVitals(refs, row.transcript), row.expected);
  }
  // Only the fields asked for.
  EXPECT_EQ(extractVitals({U"heart_rate", U"unknown"}, U"temp 99 pulse 70"),
            (PracticeFieldValues{{U"heart_rate", U"70"}}));
  // Pulse only: the other fields are emptied.
  PracticeForm form = PracticeForm::vitals();
  // The extraction returns heart_rate alone, and applying it writes all four fields, so the three
  // without an entry become empty.
  form.applyMappedValues(extractVitals(refs, U"pulse is 80"));
  EXPECT_EQ(values(form), (std::vector<Text>{U"", U"80", U"", U""}));
}

TEST(MacroPracticeTest, TheMacroNameIsStrippedFromTheStartOfTheText) {
  const struct {
    const char32_t* text;
    const char32_t* stripped;
  } rows[] = {
      {U"Demo Exam. 120/80", U"120/80"}, {U"exam 80 bpm", U"80 bpm"}, {U"insert demo exam", U""},
      {U"  120   over 80 ", U"120 over 80"}, {U"Demo 80", U"Demo 80"},
  };
  // The full name goes together with the full stop after it, and so do "exam" alone and a leading
  // "insert". "Demo" alone is kept as ordinary text. Runs of spaces shrink to one even where no
  // name was found.
  for (const auto& row : rows) {
    SCOPED_TRACE(toUtf8(row.text));
    EXPECT_EQ(stripMacroName(row.text), row.stripped);
  }
}

TEST(MacroPracticeTest, DictationInsertsTheMacroAndFillsItFieldByField) {
  MacroPractice practice;
  // Until the macro is inserted, speech without the insert command has no effect and gives the
  // default outcome. The command itself inserts the macro but writes no value.
  EXPECT_EQ(practice.applyDareduziv(U"Let me try"), DareduzivOutcome{});
  EXPECT_EQ(practice.applyDareduziv(U"Insert Demo Exam."), DareduzivOutcome{.insertedNow = true});
  EXPECT_FALSE(practice.form().hasAnyValue());
  // The name spoken again after the command is not a value; the word
  // "over" is kept as spoken.
  EXPECT_EQ(practice.applyDareduziv(U"Demo exam"), DareduzivOutcome{.onlyTrigger = true});
  // The name is stripped and the rest goes into the first field. Since no field closes, the
  // outcome is the default one even though a value was written.
  EXPECT_EQ(practice.applyDareduziv(U"Demo exam 120 over 80"), DareduzivOutcome{});
  EXPECT_EQ(values(practice.form())[0], U"120 over 80");
  // The first "next field" closes blood pressure, "80 bpm" goes into heart rate, and the second
  // command closes that too, which leaves index 2 current. One advanced flag covers both moves.
  EXPECT_EQ(practice.applyDareduziv(U"next field 80 bpm next field"), DareduzivOutcome{.advanced = true});
  EXPECT_EQ(values(practice.form()), (std::vector<Text>{U"120 over 80", U"80 bpm", U"", U""}));
  EXPECT_EQ(practice.form().currentIndex(), 2u);
  // Saying insert again signals the tour but changes nothing.
  EXPECT_EQ(practice.applyDareduziv(U"insert"), DareduzivOutcome{.insertRepeated = true});
  EXPECT_EQ(practice.form().currentIndex(), 2u);
  // "98.6" goes into temperature, the current field, before "go to end" finishes the form. What
  // follows the command becomes overflow and does not reach oxygen saturation.
  EXPECT_EQ(practice.applyDareduziv(U"98.6 go to end thanks"), DareduzivOutcome{.advanced = true});
  EXPECT_EQ(values(practice.form())[2], U"98.6");
  EXPECT_TRUE(practice.form().finished());
  EXPECT_EQ(practice.form().overflow(), U"thanks");
  // Past the end only the overflow grows, up to 240 characters.
  EXPECT_FALSE(practice.applyToForm(Text(300, U'x')));
  EXPECT_EQ(practice.form().overflow().size(), 240u);
}

TEST(MacroPracticeTest, FieldCommandsCloseFieldsAndGoToEndWinsOverALaterNextField) {
  const struct {
    const char* name;
    std::vector<Text> pieces;
    std::vector<Text> values;
    std::size_t current;
    Text overflow;
  } rows[] = {
      {"next field twice", {U"120/80 next field 80 bpm next field"}, {U"120/80", U"80 bpm", U"", U""}, 2, U""},
      {"a field over two pieces", {U"120", U"over 80"}, {U"120 over 80", U"", U"", U""}, 0, U""},
      {"go to end before next field",
       {U"120/80 go to end next field more words"},
       {U"120/80", U"", U"", U""},
       4,
       U"more words"},
      {"next field past the last",
       {U"1 next field 2 next field 3 next field 4 next field and more"},
       {U"1", U"2", U"3", U"4"},
       4,
       U"and more"},
      {"a long value is cut", {Text(130, U'9')}, {Text(120, U'9'), U"", U"", U""}, 0, U""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MacroPractice practice;
    // Puts the practice straight into its inserted state, so the pieces fill fields without an
    // insert command first.
    practice.markInserted();
    for (const Text& piece : row.pieces) practice.applyDareduziv(piece);
    EXPECT_EQ(values(practice.form()), row.values);
    // An index of 4 equals the number of fields and means the form is past its last one. In the
    // "go to end before next field" row the later "next field" is dropped from the text, so only
    // "more words" reaches the overflow.
    EXPECT_EQ(practice.form().currentIndex(), row.current);
    EXPECT_EQ(practice.form().overflow(), row.overflow);
  }
}

TEST(MacroPracticeTest, TheBoardReArmsTheTargetWhenAFieldClosesAndReportsCompletenessOnChange) {
  InAppTextTargetRegistry target([] { return true; });
  target.registerHandler([](const std::string&) {});
  target.arm(1000);
  std::vector<std::string> calls;
  MacroPracticeBoard board(target, U"  Patient is well.  ",
                           {.onMacroInserted = [&calls] { calls.emplace_back("inserted"); },
                            .onCompleteChanged =
                                [&calls](bool complete) { calls.emplace_back(complete ? "complete" : "incomplete"); }});
  EXPECT_EQ(board.earlierText(), U"Patient is well.");
  // Nothing has been inserted yet, so this dictation must not report an insertion or a change of
  // completeness.
  board.onDictated(U"120/80");
  EXPECT_TRUE(calls.empty());
  board.insertRequested();
  EXPECT_EQ(calls, (std::vector<std::string>{"inserted"}));
  ASSERT_TRUE(target.deliverCommit("120/80", 5000));
  board.onDictated(U"120/80");
  // The commit at 5000 was delivered, but its text closed no field, so the cutoff stays where
  // arm(1000) put it.
  EXPECT_EQ(target.cutoffMs(), 1000);
  EXPECT_EQ(board.editorText(), U"120/80");
  board.onDictated(U"next field 80");
  // Closing blood pressure moves the cutoff to 5000, the time of the last delivered commit. The
  // editor now shows the heart rate.
  EXPECT_EQ(target.cutoffMs(), 5000);
  EXPECT_EQ(board.editorText(), U"80");
  // Complete does not mean that every field is filled: temperature and oxygen saturation are still
  // empty here. Two pieces of dictation went in, yet it was reported once.
  EXPECT_EQ(calls, (std::vector<std::string>{"inserted", "complete"}));
  board.tapField(0);
  EXPECT_EQ(board.editorText(), U"120/80");
  // Edits go to the field tapped last, so this clears blood pressure and the next edit clears
  // heart rate. The two edits together produce a single "incomplete".
  board.editCurrent(U"");
  board.tapField(1);
  board.editCurrent(U"");
  EXPECT_EQ(calls, (std::vector<std::string>{"inserted", "complete", "incomplete"}));
}

}  // namespace
}  // namespace app
