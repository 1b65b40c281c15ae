/*
 * Feeds marked strings to the quote normaliser and compares the text and command positions that
 * come back. Input and expectation both pass through parse, which strips the markers and turns
 * them into index sets, so a row can show a position without spelling out a number. A second test
 * hands over plain quotes with no command among them and expects nothing to move.
 */
#include "corvane/format/quote_punctuation.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"

namespace corvane {
namespace {

// A chunk written with markers: "^" before a character that a command
// produced, "~" before a command quote spoken as a closing quote.
struct Marked {
  std::u32string text;
  std::set<std::int64_t> commands;
  std::set<std::int64_t> closing;
};

Marked parse(std::string_view marked) {
  Marked out;
  bool command = false;
  bool closing = false;
  for (const char32_t c : base::utf8_to_u32(marked)) {
    if (c == U'^' || c == U'~') {
      command = true;
      closing = c == U'~';
      continue;
    }
    // Taken before the push, so it is an index into the text without markers. In x, ^"yes the
    // quote gets index 3, and in the expected x ^"yes it gets 2, because the comma is gone.
    const auto index = static_cast<std::int64_t>(out.text.size());
    if (command) out.commands.insert(index);
    if (closing) out.closing.insert(index);
    out.text.push_back(c);
    // A marker covers just the next character, so both flags must drop here or the rest of the
    // string would count as commanded.
    command = closing = false;
  }
  return out;
}

TEST(QuotePunctuation, Table) {
  struct Row {
    std::string input;
    std::string expected;  // closing markers only document the expectation
  };
  const std::vector<Row> rows = {
      {"was ^\", fizzing, ~\"", "was ^\"fizzing~\""},
      {"was ^\", fizzing, ^\"", "was ^\"fizzing ^\""},
      {"fizzing~\".", "fizzing.~\""},
      {"said ^\"yes~\",", "said ^\"yes~\""},
      {"said ^\"yes~\"^,", "said ^\"yes^,~\""},
      {"^\"yes~\", he said", "^\"yes,~\" he said"},
      {"^\"yes~\" . He", "^\"yes.~\" He"},
      {"(see ^\"above~\".)", "(see ^\"above~\")"},
      {"fizzing , ~\"", "fizzing ~\""},
      {"^\"yes~\" ? ok", "^\"yes~\" ? ok"},
      {"^\"yes~\" ; ok", "^\"yes~\" ; ok"},
      {" , ^\"yes", " ^\"yes"},
      {"(^\"yes", "(^\"yes"},
      {"a\n^\"yes", "a\n^\"yes"},
      {"a^ ^\"yes", "a^ ^\"yes"},
      {"x, ^\"yes", "x ^\"yes"},
      {"said ^\"^, x", "said ^\"^, x"},
      {"^\"^ yes", "^\"yes"},
      {"^\"a\" , b", "^\"a\" , b"},
      {"said, ^\"^\" today", "said ^\"^\" today"},
  };
  for (const Row& row : rows) {
    const Marked in = parse(row.input);
    const Marked want = parse(row.expected);
    const QuoteNormalized got = normalize_quote_punctuation(in.text, in.commands, in.closing);
    EXPECT_EQ(base::u32_to_utf8(got.text), base::u32_to_utf8(want.text)) << row.input;
    // The result is compared on command positions alone; want.closing is parsed but takes no part.
    EXPECT_EQ(got.command_positions, want.commands) << row.input;
  }
}

TEST(QuotePunctuation, WithoutCommandQuoteTheSetComesBackAsItIs) {
  // The text has eight characters, so 100 and -3 lie outside it. They must survive too, which
  // shows that the set is handed back without being filtered or clamped.
  const std::set<std::int64_t> positions = {1, 100, -3};
  const QuoteNormalized got = normalize_quote_punctuation(U"a, \"b\" ,", positions);
  EXPECT_EQ(got.text, U"a, \"b\" ,");
  EXPECT_EQ(got.command_positions, positions);
}

}  // namespace
}  // namespace corvane
