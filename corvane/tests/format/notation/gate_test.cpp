#include "corvane/format/notation/gate.h"

#include <gtest/gtest.h>

#include "corvane/tests/format/notation/notation_test_text.h"

namespace corvane::notation {
namespace {

TEST(NotationGate, ReturnsTheCanonicalCodeOfItsKindOrNothing) {
  struct Case {
    const char* kind;
    const char* candidate;
    const char* expected;
  };
  const Case cases[] = {
      {"rads", "by rads 4a", "BI-RADS 4A"},
      {"rads", "bi rads", "BI-RADS"},
      {"rads", "BI-RADS 7", "<absent>"},
      {"rads", "by rads", "<absent>"},
      {"gleason", "Gleason 3+4", "Gleason 3+4=7"},
      {"gleason", "Gleason 4+4=9", "<absent>"},
      {"gleason", "Gleason 3 plus 4", "<absent>"},
      {"tnm", "T2", "<absent>"},
      {"tnm", " ypt1a n0 ", "ypT1aN0"},
      // A code of another kind is no code of this one.
      {"tnm", "Gleason 3+4=7", "<absent>"},
      {"gleason", "pT2N0", "<absent>"},
      // The kind is looked up exactly as passed.
      {"GLEASON", "Gleason 3+4", "<absent>"},
      {"Rads", "bi rads 4a", "<absent>"},
      {" rads", "bi rads 4a", "<absent>"},
      {"icd", "C50.9", "<absent>"},
      {"", "pT2N0", "<absent>"},
      // An empty candidate is rejected for every kind.
      {"tnm", "", "<absent>"},
      {"rads", "", "<absent>"},
      {"gleason", "", "<absent>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::u8(validate_notation_candidate(c.kind, test::u32(c.candidate))), c.expected)
        << c.kind << " / " << c.candidate;
  }
}

}  // namespace
}  // namespace corvane::notation
