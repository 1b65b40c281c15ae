/*
 * Pins the output of the clinical phrase rules as tables of input and expected text. The rules run
 * first alone, then twice in a row, then as single patterns and the numeral step, and last inside
 * the whole format_tagged pipeline. Rows whose text comes back unchanged count as much as the
 * others, since they mark where a rule must not fire. The table loops use EXPECT and print the
 * input, so one bad row is named and the rest still run.
 */
#include "corvane/format/rules/clinical_phrases.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

struct Row {
  const char* input;
  const char* expected;
};

std::string phrases(const std::string& text) { return u32_to_utf8(normalize_clinical_phrases(utf8_to_u32(text))); }

// Many rows are near misses that fix the edge of a rule. "stage 3c" becomes "stage IIIC" but
// "stage 3a" stays; "fev1" is recased but "fev12" is not; "3 Plus" gives "3+" but "12 plus" stays.
// Two spaces stop the blood pressure rule, yet "heart  failure class 4" still turns into IV.
TEST(ClinicalPhrases, EachRuleInItsPlace) {
  const Row rows[] = {
      // Blood pressure.
      {"blood pressure 120 over 80", "BP 120/80"},
      {"Blood pressure, 130 over 85", "BP 130/85"},
      {"blood pressure is 120 over 80", "blood pressure is 120 over 80"},
      {"blood  pressure 120 over 80", "blood  pressure 120 over 80"},
      // Numerals, through the numeral step.
      {"grade 2", "grade 2"},
      {"grade 3/6 murmur", "grade III/VI murmur"},
      {"stage 3a", "stage 3a"},
      {"stage IVA", "stage IVA"},
      {"stage 3c", "stage IIIC"},
      {"stage 5", "stage 5"},
      {"kidneys normal. Cancer stage 2", "kidneys normal. Cancer stage 2"},
      {"heart  failure class 4", "heart  failure class IV"},
      {"WHO class 2", "WHO class II"},
      {"ccs class 4", "CCS class IV"},
      // Parameter casing, compact and letter by letter.
      {"spo2 96", "SpO2 96"},
      {"S p O 2", "SpO2"},
      {"SPO2", "SpO2"},
      {"pao2 and p a o 2", "PaO2 and PaO2"},
      {"paco2", "PaCO2"},
      {"fio2 40", "FiO2 40"},
      {"fev1 and f e v 1", "FEV1 and FEV1"},
      {"f v c", "FVC"},
      {"fvc", "FVC"},
      {"fev12", "fev12"},
      // pH, A1c, squared units.
      {"PH 7.4", "pH 7.4"},
      {"p h 7.35", "pH 7.35"},
      {"ph.", "ph."},
      {"hba1c 7.2", "HbA1c 7.2"},
      {"a1c", "A1c"},
      {"A 1 C", "A1c"},
      {"area 3 cm2", "area 3 cm\u00b2"},
      {"area 3 mm2", "area 3 mm\u00b2"},
      // Dosing rates.
      {"5 micrograms per kilogram per minute", "5 mcg/kg/min"},
      {"mcg per kg per min", "mcg/kg/min"},
      {"mcg/kg per minute", "mcg/kg/min"},
      {"micrograms per kilogram per minute", "mcg/kg per minute"},
      {"10 milligrams per kilogram per day", "10 mg/kg per day"},
      {"milligrams per deciliter", "mg/dL"},
      {"units per hour", "units/hr"},
      {"milligrams per square meter", "mg/m^2"},
      {"mg/m2", "mg/m^2"},
      {"mg/M\u00b2", "mg/m^2"},
      {"mL/min/m squared", "mL/min/m^2"},
      {"mg/m25", "mg/m25"},
      // Ranges and counts.
      {"5 to 10 mg", "5\u201310 mg"},
      {"5, to 10", "5\u201310"},
      {"titrate from 5 to 10", "titrate from 5 to 10"},
      {"5-10 mg", "5\u201310 mg"},
      {"2.5-3.5", "2.5\u20133.5"},
      {"2024-01-15", "2024\u201301-15"},
      {"3-5a", "3-5a"},
      {"3 Plus", "3+"},
      {"2 plus edema", "2+ edema"},
      {"12 plus", "12 plus"},
      // "plus" between two numbers adds them: no count. A Gleason score the
      // notation pass left as dictated stays so.
      {"Gleason 4 plus 4 equals 9", "Gleason 4 plus 4 equals 9"},
      {"Gleason 3 plus 6", "Gleason 3 plus 6"},
      {"3 plus 4 is 7", "3 plus 4 is 7"},
      {"2 plus\n3 beats", "2+\n3 beats"},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(phrases(row.input), row.expected) << row.input;
}

// Each rule runs once per application; a second application joins what the
// first left for it.
TEST(ClinicalPhrases, ASecondApplicationJoinsTheNextPair) {
  // The first pass turns "micrograms per kilogram per minute" into "mcg/kg per minute" and the
  // second joins the rest. In "2024-01-15" the first pass uses up 01 as the end of one range, so
  // it can pair with 15 only in the next.
  const Row rows[] = {
      {"micrograms per kilogram per minute", "mcg/kg/min"},
      {"10 milligrams per kilogram per day", "10 mg/kg/day"},
      {"2024-01-15", "2024\u201301\u201315"},
  };
  for (const Row& row : rows) EXPECT_EQ(phrases(phrases(row.input)), row.expected) << row.input;
}

TEST(ClinicalPatterns, RangesAndKidneyContext) {
  const NumberTables& t = number_tables();
  for (const char32_t* text : {U"3-5", U"2.5-3.5"}) EXPECT_TRUE(t.NUMERIC_RANGE_HYPHEN.contains(text));
  // A letter touching either end rules the range out: T before the 3, or a after the 5.
  for (const char32_t* text : {U"T3-5", U"3-5a"}) EXPECT_FALSE(t.NUMERIC_RANGE_HYPHEN.contains(text));
  for (const char32_t* text : {U"/m2", U"/M\u00b2", U"/m squared"}) {
    EXPECT_TRUE(t.SQUARED_METER_DENOMINATOR_PATTERN.contains(text));
  }
  // A further digit after the 2 makes it another number, as in the "mg/m25" row above.
  EXPECT_FALSE(t.SQUARED_METER_DENOMINATOR_PATTERN.contains(U"/m25"));
  EXPECT_EQ(RegexFormatter::normalize_clinical_numerals(U"CKD stage 3"), U"CKD stage 3");
  // The kidney context has a limited reach. Right after "CKD" the stage keeps its digit, but with
  // 40 dots between them it becomes III. The exact reach is not pinned here.
  EXPECT_EQ(RegexFormatter::normalize_clinical_numerals(U"CKD" + std::u32string(40, U'.') + U"stage 3"),
            U"CKD" + std::u32string(40, U'.') + U"stage III");
}

// Rows whose result the whole pipeline states; they run format_tagged on a
// formatter without voice commands, so the later casing and spacing steps
// take part too.
TEST(FormatTaggedPipeline, NumbersUnitsAndClinicalPhrases) {
  // `preceding` is the text that stands before the input. It can steer the result but is not part
  // of it: "one murmur" after "grade" gives "1 murmur", in line with "grade one murmur" in the
  // next row.
  struct PipelineRow {
    const char* input;
    const char* preceding;
    const char* expected;
  };
  // "10 milligrams per kilogram per day" ends as "10 mg/kg per day", the same as after one
  // application of the rules alone, so the pipeline does not join the second pair either.
  const PipelineRow rows[] = {
      {"twenty five patients", "", "20 5 patients"},
      {"one murmur", "grade", "1 murmur"},
      {"grade one murmur", "", "grade 1 murmur"},
      {"oriented times 3.", "", "oriented x3."},
      {"98.6 degrees fahrenheit", "", "98.6\u00b0F"},
      {"blood pressure 120 over 80", "", "BP 120/80"},
      {"10 milligrams per kilogram per day", "", "10 mg/kg per day"},
      {"grade three over six", "", "grade III/VI"},
      {"take one milligram daily", "", "take 1 mg daily"},
      {"stage four", "", "stage IV"},
  };
  const RegexFormatter formatter;
  for (const PipelineRow& row : rows) {
    // Compares only the text of the result; its other parts are not checked here.
    EXPECT_EQ(
        u32_to_utf8(formatter.format_tagged(utf8_to_u32(row.input), false, false, utf8_to_u32(row.preceding)).text),
        row.expected)
        << row.input;
  }
}

}  // namespace
}  // namespace corvane
