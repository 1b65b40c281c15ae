#include "corvane/format/regex_formatter.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace corvane {
namespace {

std::string numerals(const std::string& text) {
  return base::u32_to_utf8(RegexFormatter::normalize_clinical_numerals(base::utf8_to_u32(text)));
}

struct Case {
  const char* text;
  const char* expected;
};

const Case kNumeralCases[] = {
    // Murmur grades with a denominator become Roman; bare grades stay.
    {"grade 3/6 murmur", "grade III/VI murmur"},
    {"Grade 2 over 6", "Grade II/VI"},
    {"grade 3 out of 6", "grade III/VI"},
    {"grade 3 / 6", "grade III/VI"},
    {"grade 2", "grade 2"},
    {"grade 7/8", "grade 7/8"},
    // Stages with a sub-letter.
    {"stage 4a", "stage IVA"},
    {"stage 2 a", "stage IIA"},
    {"Stage 3B", "Stage 3b"},
    {"stage 3a", "stage 3a"},
    {"stage 3c", "stage IIIC"},
    {"stage 7a", "stage 7A"},
    {"STAGE1b", "STAGE IB"},
    // Bare stages, unless a CKD or GOLD word stands in the 40 characters
    // before them.
    {"stage 4", "stage IV"},
    {"stage3", "stage III"},
    {"stage 5", "stage 5"},
    {"stage 0", "stage 0"},
    {"CKD stage 4", "CKD stage 4"},
    {"GOLD stage 3", "GOLD stage 3"},
    {"chronic kidney disease stage 3", "chronic kidney disease stage 3"},
    {"kidneys normal. Cancer stage 2", "kidneys normal. Cancer stage 2"},
    {"ckd noted long ago in the chart, and this is stage 2", "ckd noted long ago in the chart, and this is stage II"},
    {"goldfish stage 2", "goldfish stage II"},
    // A word that the window's start cuts in two counts from there.
    {"xgold and a long run of filler words abc stage 2", "xgold and a long run of filler words abc stage 2"},
    {"xgold and a long run of filler words ab stage 2", "xgold and a long run of filler words ab stage II"},
    // Qualified classes.
    {"nyha class 3", "NYHA class III"},
    {"killip class 1", "Killip class I"},
    {"Functional Class 2", "Functional Class II"},
    {"heart  failure class 4", "heart  failure class IV"},
    {"WHO class 2", "WHO class II"},
    {"ccs class 4", "CCS class IV"},
    {"class 3", "class 3"},
    {"nyha class 5", "nyha class 5"},
    // Nothing else changes.
    {"", ""},
    {"the patient is stable", "the patient is stable"},
};

TEST(ClinicalNumerals, GradeStageAndClassTakeTheirHouseForm) {
  for (const Case& c : kNumeralCases) EXPECT_EQ(numerals(c.text), c.expected) << c.text;
}

// The engine re-applies the step to finished text, so none of its outputs
// may change again.
TEST(ClinicalNumerals, EveryOutputIsAFixedPoint) {
  for (const Case& c : kNumeralCases) EXPECT_EQ(numerals(c.expected), c.expected) << c.text;
}

TEST(ClinicalNumerals, ApplyingTwiceChangesNothing) {
  for (const char* text : {"grade III/VI", "stage IVA", "stage 3a", "stage IV", "NYHA class III",
                           "grade 3/6 murmur, stage 2b, nyha class 2 and stage 4"}) {
    const std::string once = numerals(text);
    EXPECT_EQ(numerals(once), once) << text;
  }
  EXPECT_EQ(numerals("grade III/VI"), "grade III/VI");
  EXPECT_EQ(numerals("NYHA class III"), "NYHA class III");
}

}  // namespace
}  // namespace corvane
