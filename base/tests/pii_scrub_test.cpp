// Personal data out of free text: the three patterns with their word
// boundaries, the bound on the subject, and nested values.
#include "base/pii_scrub.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/json.h"

namespace base {
namespace {

// Each row is one claim about where a pattern stops. Six digits stay and seven go, and a letter or
// underscore touching the run keeps it, even a non-ASCII letter as in the café row. 555-123-4567
// stays because its longest run is four digits and its grouping is not 3-2-4.
TEST(ScrubPii, ReplacesAddressesSocialSecurityNumbersAndLongDigitRuns) {
  struct Case {
    const char* text;
    const char* scrubbed;
  };
  // The count has to equal the rows: a larger one would leave trailing cases with null pointers.
  const std::array<Case, 18> cases = {{
      {"", ""},
      {"nothing to see", "nothing to see"},
      {"two 12 digits 34-56 stay", "two 12 digits 34-56 stay"},
      {"1234567", "<num>"},
      {"a@b.cd", "<email>"},
      {"order 123456 stays", "order 123456 stays"},
      {"mrn 1234567 goes", "mrn <num> goes"},
      {"12345678.25 mg", "<num>.25 mg"},
      {"id7654321 and 7654321_x stay", "id7654321 and 7654321_x stay"},
      {"hex a1234567b stays", "hex a1234567b stays"},
      {"1234567/7654321:1111111-2222222", "<num>/<num>:<num>-<num>"},
      {"call 555-123-4567", "call 555-123-4567"},
      {"ssn 123-45-6789.", "ssn <ssn>."},
      {"mail jane.doe+x@mail-host.example.org now", "mail <email> now"},
      {"1234567890@pager.example", "<email>"},
      {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667 arabic digits", "<num> arabic digits"},
      {"caf\u00e91234567 stays", "caf\u00e91234567 stays"},
      {"\u00e9t\u00e9@h\u00f4te.fr", "<email>"},
  }};
  for (const Case& c : cases) EXPECT_EQ(scrub_pii(c.text), c.scrubbed) << c.text;
}

TEST(ScrubPii, CutsALongTextAtACharacterBoundaryBeforeMatching) {
  // The accented letter takes two bytes in UTF-8 and starts at the last byte allowed, so the bound
  // falls inside it. The whole letter is dropped, leaving the result one byte under the bound.
  const std::string text = std::string(MAX_SCRUBBED_TEXT_BYTES - 1, 'a') + "\u00e9tail";
  const std::string scrubbed = scrub_pii(text);
  EXPECT_EQ(scrubbed, std::string(MAX_SCRUBBED_TEXT_BYTES - 1, 'a'));
  // Plain ASCII past the bound, with nothing to replace, is cut the same way.
  EXPECT_EQ(scrub_pii(std::string(MAX_SCRUBBED_TEXT_BYTES + 5, 'b')), std::string(MAX_SCRUBBED_TEXT_BYTES, 'b'));
}

TEST(ScrubPiiStrings, ScrubsNestedTextButNotKeysOrNumbers) {
  // The digits 1234567 appear both as a key and as a number, and neither may change.
  const Json value = Json::parse(R"({"1234567": [{"n": ["ref 7654321"]}, 1234567, true, null]})");
  EXPECT_EQ(scrub_pii_strings(value), Json::parse(R"({"1234567": [{"n": ["ref <num>"]}, 1234567, true, null]})"));
}

}  // namespace
}  // namespace base
