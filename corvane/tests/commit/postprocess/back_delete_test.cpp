// Back-deletes of a mark already typed, and the bracket hygiene inside a
// commit.
#include "corvane/commit/postprocess/back_delete.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/utf.h"

namespace corvane::postprocess {
namespace {

std::string label(std::u32string_view a, std::u32string_view b) {
  return base::u32_to_utf8(a) + " | " + base::u32_to_utf8(b);
}

InjectCommit fresh_commit(std::int64_t delete_count = 0) {
  InjectCommit commit;
  commit.commit_id = "k_delete";
  commit.delete_preceding_count = delete_count;
  return commit;
}

// What a member configured: nothing, or the back-delete and flush typing.
struct Delete {
  std::int64_t count = 0;
  std::u32string character;
  bool operator==(const Delete&) const = default;
};

Delete delete_of(const InjectCommit& commit) {
  EXPECT_EQ(commit.prefix_action, commit.delete_preceding_count > 0 ? PrefixAction::DELETE_SPACE
                                                                    : PrefixAction::KEEP_SPACE);
  return {commit.delete_preceding_count, commit.delete_preceding_char};
}

TEST(OpenBracketDelete, TheVeryLastTypedMarkGoesBeforeAnOpener) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    Delete expected;
  };
  const std::vector<Case> cases{
      {U"...edema,", U"(left greater than right)", {1, U","}},
      {U"...edema;", U"  [left", {1, U";"}},
      {U"anything new.", U"(such as", {1, U"."}},
      {U"...edema, ", U"(left", {}},
      {U"see e.g.", U"(Table 2)", {}},
      {U"...edema,", U"left)", {}},
      {U"...edema-", U"(left", {}},
      {U"", U"(left", {}},
  };
  for (const Case& c : cases) {
    InjectCommit commit = fresh_commit();
    const bool configured = configure_delete_punct_before_open_bracket(commit, c.tail, c.text);
    EXPECT_EQ(configured, c.expected.count > 0) << label(c.tail, c.text);
    EXPECT_EQ(delete_of(commit), c.expected) << label(c.tail, c.text);
    EXPECT_EQ(mark_deleted_before_opener(c.tail, c.text), c.expected.character) << label(c.tail, c.text);
  }
}

TEST(CommandJoinerDelete, OnlyBeforeAJoinerASpokenCommandProduced) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool joiner_voiced;
    Delete expected;
  };
  const std::vector<Case> cases{
      {U"120,", U"/80", true, {1, U","}},
      {U"well.", U" -being", true, {1, U"."}},
      {U"120,", U"/80", false, {}},
      {U"a.m.", U"/day", true, {}},
      {U"120, ", U"/80", true, {}},
      {U"120,", U"80", true, {}},
  };
  for (const Case& c : cases) {
    InjectCommit commit = fresh_commit();
    const std::u32string text(c.text);
    const std::size_t lead = text.find_first_not_of(U' ');
    const FormattedText formatted{.text = text,
                                  .command_positions = c.joiner_voiced
                                                           ? std::set<std::int64_t>{static_cast<std::int64_t>(lead)}
                                                           : std::set<std::int64_t>{}};
    EXPECT_EQ(configure_delete_punct_before_command_joiner(commit, c.tail, text, &formatted), c.expected.count > 0)
        << label(c.tail, c.text);
    EXPECT_EQ(delete_of(commit), c.expected) << label(c.tail, c.text);
  }
  InjectCommit commit = fresh_commit();
  EXPECT_FALSE(configure_delete_punct_before_command_joiner(commit, U"120,", U"/80", nullptr));
}

TEST(CloseBracketDelete, AVouchedSentenceMarkMovesAfterTheCloserAnyOtherGoes) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool voiced;
    bool keep_sentence_punct;
    std::int64_t preset;
    const char32_t* expected;
    Delete expected_delete;
  };
  const std::vector<Case> cases{
      {U"see above.", U")", false, false, 0, U")", {1, U"."}},
      {U"see above.", U") then", true, false, 0, U"). then", {1, U"."}},
      {U"see above.", U").", true, false, 0, U").", {1, U"."}},
      {U"see above.", U")", true, false, 0, U").", {1, U"."}},
      {U"see above!", U") (next", false, true, 0, U")! (next", {1, U"!"}},
      {U"see above?", U")\nNext", false, true, 0, U")?\nNext", {1, U"?"}},
      {U"as needed,", U" ) daily", false, false, 0, U") daily", {1, U","}},
      {U"as needed;  ", U"]  daily", true, false, 0, U"]  daily", {3, U""}},
      {U"(e.g.", U")", false, false, 0, U")", {}},
      {U"as needed,", U") daily", false, false, 2, U") daily", {2, U""}},
      {U"as needed", U") daily", false, false, 0, U") daily", {}},
      {U"as needed,", U"(daily", false, false, 0, U"(daily", {}},
  };
  for (const Case& c : cases) {
    InjectCommit commit = fresh_commit(c.preset);
    if (c.preset > 0) commit.prefix_action = PrefixAction::DELETE_SPACE;
    const std::u32string out =
        configure_move_or_strip_punct_before_close_bracket(commit, c.tail, c.text, c.voiced, c.keep_sentence_punct);
    EXPECT_EQ(out, c.expected) << label(c.tail, c.text);
    EXPECT_EQ(delete_of(commit), c.expected_delete) << label(c.tail, c.text);
  }
}

TEST(ClosingQuoteDelete, APauseMarkBeforeAClosingQuoteGoesOrMovesInside) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool voiced;
    const char32_t* expected;
    Delete expected_delete;
  };
  const std::vector<Case> cases{
      {U"headfirst,", U"\").", false, U"\").", {1, U","}},
      {U"headfirst,", U"\" and then", false, U",\" and then", {1, U","}},
      {U"headfirst;", U"\" and then", false, U"\" and then", {1, U";"}},
      {U"headfirst, ", U" \" and then", false, U",\" and then", {2, U""}},
      {U"he said,", U"\"Stop", false, U"\"Stop", {}},
      {U"headfirst,", U"\").", true, U"\").", {}},
      {U"headfirst.", U"\").", false, U"\").", {}},
      // A lone quote closes only when a quotation is open.
      {U"he said \"fell headfirst,", U"\"", false, U"\"", {1, U","}},
      {U"he fell headfirst,", U"\"", false, U"\"", {}},
  };
  for (const Case& c : cases) {
    InjectCommit commit = fresh_commit();
    EXPECT_EQ(configure_strip_pause_mark_before_closing_quote(commit, c.tail, c.text, c.voiced), c.expected)
        << label(c.tail, c.text);
    EXPECT_EQ(delete_of(commit), c.expected_delete) << label(c.tail, c.text);
  }
  InjectCommit carried = fresh_commit(1);
  carried.prefix_action = PrefixAction::DELETE_SPACE;
  EXPECT_EQ(configure_strip_pause_mark_before_closing_quote(carried, U"headfirst,", U"\" and"), U"\" and");
  EXPECT_EQ(carried.delete_preceding_char, U"");
}

TEST(MedicationShorthandDelete, AnUnvoicedMarkBeforeQidOrPrnGoes) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool voiced;
    Delete expected;
  };
  const std::vector<Case> cases{
      {U"every 6 hours.", U"QID", false, {1, U"."}},
      {U"as needed,  ", U" PRN", false, {3, U""}},
      {U"as needed!", U"prn pain", false, {1, U"!"}},
      {U"q.d.", U"PRN", false, {}},
      {U"seen by Dr.", U"PRN", false, {}},
      {U"every 6 hours.", U"QID", true, {}},
      {U"every 6 hours:", U"QID", false, {}},
      {U"every 6 hours.", U"QIDX", false, {}},
      {U"every 6 hours.", U"daily", false, {}},
  };
  for (const Case& c : cases) {
    InjectCommit commit = fresh_commit();
    EXPECT_EQ(configure_strip_punct_before_medication_shorthand(commit, c.tail, c.text, c.voiced),
              c.expected.count > 0)
        << label(c.tail, c.text);
    EXPECT_EQ(delete_of(commit), c.expected) << label(c.tail, c.text);
  }
  // An earlier back-delete is replaced.
  InjectCommit carried = fresh_commit(4);
  EXPECT_TRUE(configure_strip_punct_before_medication_shorthand(carried, U"every 6 hours.", U"QID"));
  EXPECT_EQ(carried.delete_preceding_count, 1);
}

TEST(ConjunctionContinuation, AnInventedPeriodBeforeAContinuationGoes) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool voiced;
    const char32_t* expected;
    Delete expected_delete;
  };
  const std::vector<Case> cases{
      {U"Want this.", U"And that", false, U" and that", {1, U"."}},
      {U"patient.", U"with edema", false, U" with edema", {1, U"."}},
      {U"patient. ", U" Without edema", false, U" without edema", {2, U""}},
      {U"patient.", U"eGFR stable", false, U" eGFR stable", {1, U"."}},
      {U"Is that clear?", U"And next", false, U"And next", {}},
      {U"seen by Dr.", U"And", false, U"And", {}},
      {U"by J.", U"and", false, U"and", {}},
      {U"Want this.", U"On Monday", false, U"On Monday", {}},
      {U"Want this.", U"And that", true, U"And that", {}},
      {U"Plan:\nWant this.", U"And that", false, U"And that", {}},
      {U"Want this", U"And that", false, U"And that", {}},
  };
  for (const Case& c : cases) {
    InjectCommit commit = fresh_commit();
    EXPECT_EQ(configure_conjunction_continuation(commit, c.tail, c.text, c.voiced), c.expected)
        << label(c.tail, c.text);
    EXPECT_EQ(delete_of(commit), c.expected_delete) << label(c.tail, c.text);
  }
}

TEST(TargetedCommaDelete, ASpokenColonAfterAParenthesisAndCommaRemovesOnlyTheComma) {
  InjectCommit commit = fresh_commit();
  configure_targeted_delete_for_punct_override(commit, U"(left),", U',', U':');
  EXPECT_EQ(commit.delete_preceding_count, 1);
  EXPECT_EQ(commit.delete_preceding_char, U",");
  EXPECT_EQ(commit.prefix_action, PrefixAction::KEEP_SPACE);
  for (const auto& [tail, prev, curr] : std::vector<std::tuple<std::u32string, char32_t, char32_t>>{
           {U"(left),", U',', U'.'}, {U"left,", U',', U':'}, {U"(left);", U';', U':'}}) {
    InjectCommit untouched = fresh_commit();
    configure_targeted_delete_for_punct_override(untouched, tail, prev, curr);
    EXPECT_EQ(untouched.delete_preceding_count, 0) << base::u32_to_utf8(tail);
  }
}

TEST(BracketHygiene, MarksAroundBracketsInsideTheCommit) {
  EXPECT_EQ(strip_leading_punct_after_open_bracket(U"ablation (", U" , 2 years ago"), U"2 years ago");
  EXPECT_EQ(strip_leading_punct_after_open_bracket(U"ablation ( ", U" 2 years"), U"2 years");
  EXPECT_EQ(strip_leading_punct_after_open_bracket(U"ablation", U" , 2 years"), U" , 2 years");
  EXPECT_EQ(strip_leading_punct_after_open_bracket(U"", U" , 2 years"), U" , 2 years");

  struct Case {
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"(see above.)", U"(see above)."},
      {U"(see above.).", U"(see above)."},
      {U"(as needed,)", U"(as needed)"},
      {U"(see note !) [x ;]", U"(see note )! [x ]"},
      {U"(i.e.)", U"(i.e.)"},
      {U"(x) , y", U"(x) , y"},
      {U"", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_punct_before_close_bracket(c.text), c.expected) << base::u32_to_utf8(c.text);
  }
}

}  // namespace
}  // namespace corvane::postprocess
