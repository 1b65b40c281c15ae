/*
 * Compares three ways of selecting a range and verifying it by reading it back, which differ in
 * what they accept as a match. They share one signature, so tables hold them as function pointers
 * and can put the same case to each. The fake field's 'landing' decides where a select ends up,
 * and its flags make it refuse, lose the selection or move the focus. Pauses, scrolls and log
 * lines are recorded and examined after the call.
 */
#include "runner/text_automation/selection/verified_select.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/selection/fake_selection_field.h"

namespace runner::text_automation {
namespace {

using std::chrono::milliseconds;
using testing::FieldUnderTest;

using SelectFn = bool (*)(const SelectionCall&, TextRange, std::u32string_view, const char*, const SelectOptions&);

struct Strength {
  const char* name;
  SelectFn select;
};
// Used by the tests whose rule holds for all three; the name only labels a failure.
const Strength kStrengths[] = {
    {"post-verify", &SelectAndPostVerify},
    {"quick-verify", &SelectAndQuickVerify},
    {"select-first", &SelectFirstVerify},
};

TEST(VerifiedSelectTest, ListMarkerCountsOnlyWhereAllowedExceptInTheTextCheck) {
  struct Case {
    const char* name;
    SelectFn select;
    bool with_marker;
    bool without_marker;
  };
  const Case cases[] = {
      {"quick-verify", &SelectAndQuickVerify, true, false},
      {"select-first", &SelectFirstVerify, true, false},
      {"post-verify strips always", &SelectAndPostVerify, true, true},
  };
  for (const Case& c : cases) {
    for (bool allow : {true, false}) {
      FieldUnderTest f(U"1. {{name}} and more");
      SelectOptions options;
      options.allow_list_marker = allow;
      // '1. ' takes 3 characters and '{{name}}' 8, so the range 0 to 11 reads back with the marker
      // in front of the expected text. Post-verify strips it either way, so the option makes no
      // difference there.
      EXPECT_EQ(c.select(f.call(), {0, 11}, U"{{name}}", "test", options), allow ? c.with_marker : c.without_marker)
          << c.name << " allow=" << allow;
    }
  }
}

TEST(VerifiedSelectTest, QuickVerifyAllowsOneCharacterOfEndpointDriftWhenTheTextMatches) {
  struct Case {
    const char* name;
    TextRange landed;
    bool verified;
  };
  // 'aaaa' at 4-8 and at 5-9 read the same; 6-10 is two characters off.
  const Case cases[] = {
      {"exact", {4, 8}, true},
      {"end one off with the same text", {5, 9}, true},
      {"two off", {6, 10}, false},
      {"one off, other text", {3, 7}, false},
  };
  // The letters 'a' fill 4 to 9, so 6 to 10 also reads 'aaaa' and is refused for distance alone,
  // while 3 to 7 is only one off but reads 'qaaa'.
  for (const Case& c : cases) {
    FieldUnderTest f(U"xyzqaaaaaaqq");
    f.field.landing = [&](TextRange) { return c.landed; };
    EXPECT_EQ(SelectAndQuickVerify(f.call(), {4, 8}, U"aaaa", "test", {}), c.verified) << c.name;
    if (!c.verified) {
      // A failed check is repeated after 30 and then 60 milliseconds before the call gives up.
      EXPECT_EQ(f.field.pauses, (std::vector<milliseconds>{milliseconds(30), milliseconds(60)})) << c.name;
    }
  }
}

TEST(VerifiedSelectTest, InvisibleCharactersMatchInTheQuickCheckOnly) {
  // The range 1 to 4 holds three characters, one of them a zero-width space, against the two
  // expected.
  FieldUnderTest quick(U"xa\u200Bby");
  EXPECT_TRUE(SelectAndQuickVerify(quick.call(), {1, 4}, U"ab", "test", {}));
  FieldUnderTest first(U"xa\u200Bby");
  EXPECT_FALSE(SelectFirstVerify(first.call(), {1, 4}, U"ab", "test", {}));
}

TEST(VerifiedSelectTest, EmptyExpectedTextNeedsAnEmptyCaret) {
  for (const Strength& s : kStrengths) {
    FieldUnderTest caret(U"hello world");
    EXPECT_TRUE(s.select(caret.call(), {5, 5}, U"", "test", {})) << s.name;
    FieldUnderTest range(U"hello world");
    // Lands on the space at 5 to 6. An empty expected text is no wildcard, so a selection that
    // holds anything must fail.
    range.field.landing = [](TextRange) { return TextRange{5, 6}; };
    EXPECT_FALSE(s.select(range.call(), {5, 5}, U"", "test", {})) << s.name;
  }
}

TEST(VerifiedSelectTest, FocusMovedOrSelectRefusedFailsEveryStrength) {
  for (const Strength& s : kStrengths) {
    FieldUnderTest moved(U"hello world");
    moved.field.focus_moves_on_select = true;
    SelectOptions options;
    // Asks for the comparison of the focused element, so the failure can be traced to the reason
    // tag in the log.
    options.focus = FocusCheck::focused_element;
    EXPECT_FALSE(s.select(moved.call(), {0, 5}, U"hello", "test", options)) << s.name;
    EXPECT_TRUE(moved.log.contains("reasonTag=focused_element_changed")) << s.name;

    FieldUnderTest refused(U"hello world");
    refused.field.select_fails = true;
    EXPECT_FALSE(s.select(refused.call(), {0, 5}, U"hello", "test", {})) << s.name;

    FieldUnderTest no_read(U"hello world");
    // The select itself is accepted here, but nothing can be read back, which counts as a failure
    // too.
    no_read.field.loses_selection = true;
    EXPECT_FALSE(s.select(no_read.call(), {0, 5}, U"hello", "test", {})) << s.name;
  }
}

TEST(VerifiedSelectTest, BrowserTargetsSkipTheScrollAndRetryTheReadBack) {
  FieldUnderTest f(U"hello world");
  // The selection stops one character short, at 'hell', so each read-back disagrees and the whole
  // retry schedule runs.
  f.field.landing = [](TextRange) { return TextRange{0, 4}; };
  SelectOptions options;
  options.skip_scroll = true;
  EXPECT_FALSE(SelectAndPostVerify(f.call(), {0, 5}, U"hello", "test", options));
  EXPECT_EQ(f.field.scrolls, 0);
  EXPECT_EQ(f.field.pauses, (std::vector<milliseconds>{milliseconds(50), milliseconds(100), milliseconds(200)}));
  EXPECT_TRUE(f.log.contains("post-select verify attempt 3 failed"));
}

TEST(VerifiedSelectTest, LogLinesNeverQuoteTheFieldText) {
  FieldUnderTest f(U"secretword and more");
  // Landing one character short makes the verifications fail, so the lines that describe a
  // mismatch are logged. The results are ignored because only the log matters.
  f.field.landing = [](TextRange) { return TextRange{0, 9}; };
  SelectAndPostVerify(f.call(), {0, 10}, U"secretword", "test", {});
  SelectAndQuickVerify(f.call(), {0, 10}, U"secretword", "test", {});
  SelectFirstVerify(f.call(), {0, 10}, U"secretword", "test", {});
  // Without this the loop below would pass on an empty log.
  ASSERT_FALSE(f.log.lines().empty());
  for (const std::string& line : f.log.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  // A text is described by its length and the kind of its first and last characters, which is
  // enough to trace a mismatch of 9 characters against 10.
  EXPECT_TRUE(f.log.contains("post-select text: \u20399 chars\u203a lead=letter trail=letter (9 chars"));
}

}  // namespace
}  // namespace runner::text_automation
