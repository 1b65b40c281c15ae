// The guards on a pre-inject reply: voiced line breaks and sent end marks.
#include "corvane/preinject/reply_guards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf.h"
#include "corvane/text/placeholder_registry.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// In the first case the reply has as many breaks as the text sent and is left alone, though the
// break moved. Where the breaks differ, the reply's words are dealt out over the sent lines: "a b
// c\nd" holds three words and then one, so "A  b   c d" becomes "A b c\nd", its runs of spaces
// closed up. "Follow-up" turns two words into one, so the words no longer pair off and the result
// is nullopt.
TEST(ReplyGuards, LineBreaksComeBackAsSent) {
  struct Case {
    std::u32string sent;
    std::u32string reply;
    std::optional<std::u32string> kept;
  };
  const Case cases[] = {
      {U"a b\nc", U"A\nb c", U"A\nb c"},
      {U"daily.\natorvastatin", U"Daily. Atorvastatin", U"Daily.\nAtorvastatin"},
      {U"aspirin daily", U"Aspirin\ndaily", U"Aspirin daily"},
      {U"follow up\nnext", U"Follow-up next", std::nullopt},
      {U"one  \n  two", U"One two", U"One  \n  two"},
      {U"a b c\nd", U"A  b   c d", U"A b c\nd"},
      {U"a\n \nb", U"A B", U"A\n \nB"},
      {U"end\n", U"End", U"End\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_sent_line_breaks(c.sent, c.reply), c.kept) << u8(c.sent);
  // Lines and breaks alternate, beginning and ending with a line. A break takes the spaces after
  // it along, which leaves the middle line empty.
  EXPECT_EQ(split_lines_keeping_breaks(U"a\n \nb"), (std::vector<std::u32string>{U"a", U"\n ", U"", U"\n", U"b"}));
}

TEST(ReplyGuards, EndMarksComeBackAsSentUnlessSpoken) {
  struct Case {
    std::u32string sent;
    std::u32string reply;
    // Indexes into the reply, not into the text sent: the colon of "The following:" is character
    // 13.
    std::set<std::int64_t> spoken;
    std::u32string kept;
  };
  // A spoken mark at the end stays, and the sent full stop is not added after it. In the two-line
  // rows "Aspirin daily." fills 0 to 13, the break is 14 and the next line starts at 15, so its
  // colon is at 15 + 13 = 28.
  const Case cases[] = {
      {U"the plan", U"The plan.", {}, U"The plan"},
      {U"it was fizzing.", U"It was fizzing", {}, U"It was fizzing."},
      {U"ready?", U"Ready.", {}, U"Ready?"},
      {U"really?!", U"Really.", {}, U"Really?!"},
      {U"first,", U"First.", {}, U"First,"},
      {U"done.", U"Done.", {}, U"Done."},
      {U"the following colon", U"The following:", {13}, U"The following:"},
      {U"the following colon", U"The following:", {}, U"The following"},
      {U"it was fizzing quote.", U"It was fizzing.\"", {15}, U"It was fizzing.\""},
      {U"he said quote.", U"He said \"", {8}, U"He said \""},
      {U"done", U"Done. ", {}, U"Done "},
      {U"end", U"end. .", {}, U"end. "},
      {U"aspirin daily\natorvastatin nightly", U"Aspirin daily.\nAtorvastatin nightly.", {},
       U"Aspirin daily\nAtorvastatin nightly"},
      // Positions are line-relative on the second line; one on a break protects nothing.
      {U"aspirin daily\nthe following colon", U"Aspirin daily.\nThe following:", {28}, U"Aspirin daily\nThe following:"},
      {U"aspirin daily\nthe plan", U"Aspirin daily.\nThe plan.", {14}, U"Aspirin daily\nThe plan"},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_sent_end_marks(c.sent, c.reply, c.spoken), c.kept) << u8(c.sent);
  // Only the very end counts: the quote hides the full stop before it, and a space stops the run,
  // which is why "end. ." loses just its last mark.
  EXPECT_EQ(end_mark_run(U"fizzing.\""), U"");
  EXPECT_EQ(end_mark_run(U"end. ."), U".");
}

TEST(ReplyGuards, MacroBlanks) {
  for (const std::u32string_view text : {U"Age {{age}} years", U"{{ x }}", U"{{a b}}"}) {
    EXPECT_TRUE(contains_macro_placeholders(text)) << u8(text);
  }
  // An empty blank, single braces and a brace inside the blank do not count.
  for (const std::u32string_view text : {U"{{}}", U"{x}", U"{{a{b}}", U""}) {
    EXPECT_FALSE(contains_macro_placeholders(text)) << u8(text);
  }
}

}  // namespace
}  // namespace corvane
