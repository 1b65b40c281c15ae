// The selection and search rules of the browser routes, over a field whose
// host misbehaves as scripted: search hits that start late or end too far,
// read-backs that keep landing elsewhere.
#include "runner/text_automation/browser/browser_selection.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/selection/fake_selection_field.h"

namespace runner::text_automation {
namespace {

using testing::FakeSelectionField;

TEST(BrowserSelectionTest, ReadBackAcceptance) {
  struct Case {
    int start, end, s, e;
    std::u32string selected;
    std::optional<std::u32string> expected;
    int rs, re;
    bool drift;
    bool accepted;
  };
  const Case cases[] = {
      {10, 20, 10, 20, U"", std::nullopt, -1, -1, false, true},
      {10, 20, -1, -1, U"", std::nullopt, -1, -1, false, false},
      // A caret: at its offset, or one early with drift tolerance on; never
      // further off, also where the range built for it ended there.
      {7, 7, 7, 7, U"", std::nullopt, 7, 7, false, true},
      {7, 7, 6, 6, U"", std::nullopt, -1, -1, true, true},
      {7, 7, 6, 6, U"", std::nullopt, -1, -1, false, false},
      {7, 7, 5, 5, U"", std::nullopt, 5, 5, true, false},
      {7, 7, 5, 5, U"", std::nullopt, 5, 5, false, false},
      {9, 9, 5, 5, U"", std::nullopt, 5, 5, false, false},
      // The built range read back: vouched for by an expected text only.
      {10, 20, 11, 19, U"", U"x", 11, 19, false, true},
      {10, 20, 11, 19, U"", std::nullopt, 11, 19, false, false},
      // Close enough and holding the text (invisibles, trailing breaks aside).
      {10, 20, 12, 19, U"ab\u200Bc\r\n", U"abc", -1, -1, false, true},
      {10, 20, 12, 19, U"abd", U"abc", -1, -1, false, false},
      {10, 20, 1, 19, U"abc", U"abc", -1, -1, false, false},
      {10, 20, 12, 19, U"\u200B", U"\u200B\n", -1, -1, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsReadBackAcceptable(c.start, c.end, c.s, c.e, c.selected, c.expected ? &*c.expected : nullptr, c.rs,
                                   c.re, c.drift),
              c.accepted)
        << c.start << "," << c.end << " read " << c.s << "," << c.e << " built " << c.rs << "," << c.re;
  }
}

TEST(BrowserSelectionTest, RetryAndEndpointRules) {
  EXPECT_TRUE(ShouldRetrySelection(true, 0, -1, -1, 3, 3));
  EXPECT_FALSE(ShouldRetrySelection(true, 1, 3, 3, 3, 3));
  EXPECT_TRUE(ShouldRetrySelection(true, 1, 3, 3, 3, 4));
  EXPECT_TRUE(ShouldRetrySelection(true, 1, 3, 3, -1, -1));
  EXPECT_FALSE(ShouldRetrySelection(false, 0, -1, -1, 3, 3));
  EXPECT_TRUE(IsBlockBoundarySnap(10, 20, 8, 20));
  EXPECT_TRUE(IsBlockBoundarySnap(10, 20, 10, 18));
  EXPECT_FALSE(IsBlockBoundarySnap(10, 20, 11, 20));
  EXPECT_STREQ(EndpointsClass({}), "endpoints=n/a");
  EXPECT_STREQ(EndpointsClass({true, true, true}), "endpoints=equal");
  EXPECT_STREQ(EndpointsClass({true, true, false}), "endpoints=end_differs");
  EXPECT_STREQ(EndpointsClass({true, false, true}), "endpoints=start_differs");
  EXPECT_STREQ(EndpointsClass({true, false, false}), "endpoints=both_differ");
  EXPECT_EQ(CompareEndpoints({2, 5}, Endpoint::end, {5, 9}, Endpoint::start), 0);
  EXPECT_EQ(CompareEndpoints({2, 5}, Endpoint::start, {5, 9}, Endpoint::start), -1);
}

std::u32string documentWithHits(std::u32string_view needle, std::initializer_list<int> at, int size) {
  std::u32string document(static_cast<std::size_t>(size), U'.');
  for (int offset : at) document.replace(static_cast<std::size_t>(offset), needle.size(), needle);
  return document;
}

TEST(BrowserSelectionTest, SearchStopsAtTheFirstHitPastTheHintAndPicksTheNearest) {
  FakeSelectionField field(documentWithHits(U"word", {10, 38, 90, 120}, 140));
  const BrowserSelection result = FindText(field, U"word", 0, 40, nullptr);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.requested_start, 38);
  EXPECT_EQ(field.searches, 3);  // the hit at 120 is never searched for

  FakeSelectionField no_hint(documentWithHits(U"word", {10, 38, 90, 120}, 140));
  EXPECT_EQ(FindText(no_hint, U"word", 2, -1, nullptr).requested_start, 90);
  EXPECT_EQ(no_hint.searches, 3);
  FakeSelectionField negative(documentWithHits(U"word", {10}, 40));
  EXPECT_EQ(SelectByText(negative, U"word", -1, -1, 4, std::chrono::milliseconds(60)).error, "FindText: not found");
}

TEST(BrowserSelectionTest, HitsThatStartLateOrEndTooFarAreCorrected) {
  struct Case {
    int start_shift;
    int end_shift;
  };
  const Case cases[] = {{1, 1}, {0, 2}, {1, 0}};
  for (const Case& c : cases) {
    FakeSelectionField field(U"one two three four");
    field.report_hit = [&](TextRange hit, TextRange) { return TextRange{hit.start + c.start_shift, hit.end + c.end_shift}; };
    const BrowserSelection result = FindText(field, U"three", 0, -1, nullptr);
    EXPECT_TRUE(result.ok) << c.start_shift << "," << c.end_shift << " " << result.error;
    EXPECT_EQ(result.requested_start, 8);
    EXPECT_EQ(result.requested_end, 13);
  }
  // An exact hit of a text whose end repeats its start ("9 of 9") stays
  // where it is: corrected, it would be moved back by the repeat onto
  // "4, 9 o", and a text that is there would be reported not found.
  FakeSelectionField exact(U"pain 4, 9 of 9 today");
  const BrowserSelection result = FindText(exact, U"9 of 9", 0, -1, nullptr);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.requested_start, 8);
  EXPECT_EQ(result.requested_end, 14);
}

TEST(BrowserSelectionTest, SameWrongReadBackTwiceEndsTheRetries) {
  FakeSelectionField field(U"0123456789abcdef");
  field.landing = [](TextRange) { return TextRange{3, 3}; };
  const BrowserSelection by_offsets =
      SelectOffsetRangeWithRetry(field, 5, 9, nullptr, 4, std::chrono::milliseconds(60), false);
  EXPECT_FALSE(by_offsets.ok);
  EXPECT_EQ(by_offsets.attempts, 2);
  EXPECT_EQ(by_offsets.error, "read-back mismatch: requested=[5,9) actual=[3,3) endpoints=n/a");

  FakeSelectionField search(U"find the needle here");
  search.landing = [](TextRange) { return TextRange{0, 4}; };
  const BrowserSelection by_text = SelectByText(search, U"needle", 0, -1, 4, std::chrono::milliseconds(60));
  EXPECT_EQ(by_text.attempts, 2);
  EXPECT_EQ(by_text.error, "read-back mismatch: requested=[9,15) actual=[0,4)");

  // A host that reports no selection at all is not retried.
  FakeSelectionField lost(U"0123456789");
  lost.loses_selection = true;
  const BrowserSelection none = SelectOffsetRangeWithRetry(lost, 2, 4, nullptr, 4, std::chrono::milliseconds(60), false);
  EXPECT_EQ(none.attempts, 1);
  EXPECT_EQ(none.error, "read-back: host reports no selection ranges (DOM focus lost?)");
}

TEST(BrowserSelectionTest, ExpectedTextAFewCharactersOffIsAligned) {
  // The text sits two characters after the offsets asked for.
  FakeSelectionField field(U"xx abcdef yy");
  const std::u32string expected = U"abcdef";
  const BrowserSelection result = SelectOffsetRange(field, 1, 7, &expected, nullptr, false, false);
  EXPECT_TRUE(result.ok) << result.error;
  ASSERT_FALSE(field.selects.empty());
  EXPECT_EQ(field.selects.back(), (TextRange{3, 9}));
}

TEST(BrowserSelectionTest, InvalidRequests) {
  FakeSelectionField field(U"abc");
  EXPECT_EQ(SelectOffsetRange(field, -1, 2, nullptr, nullptr, false, false).error, "invalid range");
  EXPECT_EQ(SelectOffsetRange(field, 2, 1, nullptr, nullptr, false, false).error, "invalid range");
  EXPECT_EQ(MoveCaretWithRetry(field, -1, 4, std::chrono::milliseconds(0), false).error, "invalid pos");
  field.select_fails = true;
  const BrowserSelection refused = SelectOffsetRange(field, 0, 2, nullptr, nullptr, false, false);
  EXPECT_EQ(refused.error, "Select failed");
  EXPECT_EQ(refused.hresult, kHostCallFailed);
}

}  // namespace
}  // namespace runner::text_automation
