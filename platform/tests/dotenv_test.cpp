/*
 * Checks how dotenv text turns into assignments and how those reach an environment. One group
 * passes single lines or a whole text to parse_dotenv and reads the assignments and bad line
 * numbers in its result. The other writes a file into a temporary folder and runs
 * apply_dotenv_file on it against an in-memory FakeEnvironment. There the returned count, the
 * warnings gathered through a callback and the final snapshot are checked together, so a value
 * lost without a warning shows up.
 */
#include "platform/env/dotenv.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/tests/fakes/fake_environment.h"
#include "platform/tests/fakes/temp_dir.h"

namespace platform::env {
namespace {

using testing::TempDir;

// One statement and the value it must give. Each line has to assign to KEY, because the test
// checks that name for all cases.
struct ValueCase {
  const char* name;
  std::string line;
  std::string expected_value;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class DotenvValueForms : public ::testing::TestWithParam<ValueCase> {};

TEST_P(DotenvValueForms, AssignsTheValueOfEachForm) {
  const auto& c = GetParam();
  DotenvParse parsed = parse_dotenv(c.line);
  ASSERT_TRUE(parsed.bad_lines.empty());
  // ASSERT ends the test here on a wrong count, so the indexing below never reads an empty vector.
  ASSERT_EQ(parsed.assignments.size(), 1u);
  EXPECT_EQ(parsed.assignments[0].name, "KEY");
  EXPECT_EQ(parsed.assignments[0].value, c.expected_value);
}

// Backslashes are doubled for C++ first, so read each case as file text.
// DoubleQuotedEscapedBackslashThenQuote is the text KEY="a\\\"b": the first pair gives one
// backslash, the next pair gives a quote that does not close the value, and the result is a\"b.
// The lambda at the end makes the case name part of the test name, so names must be unique and
// hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Forms, DotenvValueForms,
    ::testing::Values(
        ValueCase{"Plain", "KEY=value", "value"},
        ValueCase{"BlanksAroundNameAndEquals", "  KEY  =  value  ", "value"},
        ValueCase{"Export", "export KEY=value", "value"},
        ValueCase{"CommentAfterBlank", "KEY=value # a note", "value"},
        ValueCase{"HashWithoutBlankIsValue", "KEY=a#b", "a#b"},
        ValueCase{"InnerBlanksKept", "KEY=a b  c", "a b  c"},
        ValueCase{"Empty", "KEY=", ""},
        ValueCase{"EmptyWithComment", "KEY= # note", ""},
        ValueCase{"HashRightAfterEquals", "KEY=#x", "#x"},
        ValueCase{"SingleQuotedLiteral", "KEY='a \\n $x # b'", "a \\n $x # b"},
        ValueCase{"SingleQuotedEscapes", "KEY='it\\'s \\\\ ok'", "it's \\ ok"},
        ValueCase{"SingleQuotedThenComment", "KEY='v' # note", "v"},
        ValueCase{"SingleQuotedEndsInEscapedBackslash", "KEY='C:\\\\Logs\\\\'", "C:\\Logs\\"},
        ValueCase{"SingleQuotedEscapedBackslashThenComment", "KEY='C:\\\\' # it's", "C:\\"},
        ValueCase{"SingleQuotedEscapedBackslashThenQuote", "KEY='a\\\\\\'b'", "a\\'b"},
        ValueCase{"DoubleQuotedEscapes", "KEY=\"a\\tb\\nc\\\"d\\\\e\\'f\"", "a\tb\nc\"d\\e'f"},
        ValueCase{"DoubleQuotedOtherBackslashKept", "KEY=\"C:\\path\"", "C:\\path"},
        ValueCase{"DoubleQuotedEndsInEscapedBackslash", "KEY=\"C:\\\\Logs\\\\\"", "C:\\Logs\\"},
        ValueCase{"DoubleQuotedEscapedBackslashThenComment", "KEY=\"C:\\\\\" # say \"hi\"", "C:\\"},
        ValueCase{"DoubleQuotedEscapedBackslashThenQuote", "KEY=\"a\\\\\\\"b\"", "a\\\"b"},
        ValueCase{"DoubleQuotedHashIsValue", "KEY=\"a # b\"", "a # b"},
        ValueCase{"QuotedName", "'KEY'=v", "v"},
        ValueCase{"CrlfLineEnd", "KEY=value\r\n", "value"},
        ValueCase{"ByteOrderMark", "\xEF\xBB\xBFKEY=value", "value"},
        ValueCase{"NonAsciiValue", "KEY=caf\xC3\xA9 \xE2\x86\x92", "caf\xC3\xA9 \xE2\x86\x92"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dotenv, SkipsCommentsAndBlankLinesAndReportsBadStatementsByLine) {
  const std::string text =
      "# a comment\n"
      "\n"
      "A=1\r"
      "not a statement\n"
      "=novalue\n"
      "BARE\n"
      "B='unterminated\n"
      "C=3\n"
      "D=\"x\" trailing\n"
      "E=5";
  DotenvParse parsed = parse_dotenv(text);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& a : parsed.assignments) got.emplace_back(a.name, a.value);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"C", "3"}, {"E", "5"}}));
  EXPECT_EQ(parsed.bad_lines, (std::vector<int>{4, 5, 6, 7, 9}));
}

// A value ending in an escaped backslash closes at the quote after it; the
// next line is a statement of its own.
TEST(Dotenv, EscapedBackslashBeforeTheClosingQuoteKeepsTheNextLine) {
  for (const char* quote : {"'", "\""}) {
    const std::string q = quote;
    TempDir dir;
    const std::string text = "LOG_DIR=" + q + "C:\\\\Logs\\\\" + q + "\nKRISP_NC_ENABLED=" + q + "1" + q + "\n";
    FakeEnvironment env;
    std::vector<std::string> warnings;
    EXPECT_EQ(apply_dotenv_file(dir.write(".env", text), env, [&](const std::string& w) { warnings.push_back(w); }), 2)
        << text;
    EXPECT_TRUE(warnings.empty()) << text;
    EXPECT_EQ(env.snapshot(), (Snapshot{{"KRISP_NC_ENABLED", "1"}, {"LOG_DIR", "C:\\Logs\\"}})) << text;
  }
}

TEST(Dotenv, ApplyingReplacesExistingValuesAndExpandsReferences) {
  TempDir dir;
  // Lines apply in order, so B sees A as "file" although the environment began with "app". MISSING
  // is set nowhere: with :-fb it gives "fb", without a fallback it gives nothing, which leaves F
  // as "end".
  auto file = dir.write(".env", "A=file\nB=${A}-x\nC=${HOME_X}\nD=${MISSING:-fb}\nE='${A}'\nF=${MISSING}end\n");
  FakeEnvironment env(Snapshot{{"A", "app"}, {"HOME_X", "/h"}, {"KEEP", "k"}});
  std::vector<std::string> warnings;
  int n = apply_dotenv_file(file, env, [&](const std::string& w) { warnings.push_back(w); });
  // All six lines count, including A, which replaces a value that was already there.
  EXPECT_EQ(n, 6);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(env.snapshot(), (Snapshot{{"A", "file"},
                                      {"B", "file-x"},  // the file's earlier value wins over the environment
                                      {"C", "/h"},
                                      {"D", "fb"},
                                      {"E", "${A}"},    // single quotes: literal
                                      {"F", "end"},
                                      {"HOME_X", "/h"},
                                      {"KEEP", "k"}}));
}

TEST(Dotenv, MissingFileAppliesNothingSilentlyAndBadFilesWarn) {
  TempDir dir;
  FakeEnvironment env(Snapshot{{"A", "1"}});
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& w) { warnings.push_back(w); };
  EXPECT_EQ(apply_dotenv_file(dir.path() / "absent", env, warn), 0);
  EXPECT_TRUE(warnings.empty());

  EXPECT_EQ(apply_dotenv_file(dir.path(), env, warn), 0);  // a folder
  // The bytes FF and FE never occur in UTF-8. The file is refused as a whole, so A keeps its old
  // value "1".
  auto invalid = dir.write("bad", "A=\xff\xfe\n");
  EXPECT_EQ(apply_dotenv_file(invalid, env, warn), 0);
  // One warning for the folder and one for the invalid bytes; the absent file added none.
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_EQ(env.snapshot(), (Snapshot{{"A", "1"}}));

  // Emptied so that warnings[0] below belongs to the next file.
  warnings.clear();
  auto partly = dir.write("partly", "X=1\nY Z\nW=2\n");
  EXPECT_EQ(apply_dotenv_file(partly, env, warn), 2);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("line 2"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace platform::env
