/*
 * Checks how settings are read from text and from environment variables: pure parsers are fed
 * strings directly, and the readers built for variables are run with one variable set or left
 * unset. Each test walks a table of rows, or a few direct calls, so a new rule is usually one more
 * row. Parsers report unusable text as an empty optional, while readers turn that into the
 * caller's default. Bounds apply to parsed values but not to that default, so a default outside
 * its own bounds comes back as given.
 */
#include "corvane/config/config.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/tests/fakes/fake_environment.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using platform::env::ScopedEnv;

// The table tests for the readers share this one variable name, so rows must run one after another
// within a process.
constexpr const char* kVar = "CORVANE_TEST_KNOB";
constexpr auto kNone = std::nullopt;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(EnvStr, ReturnsValueUnchangedOrDefaultWhenUnset) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  // The array's length is deduced from its elements, so a row can be added without touching a
  // count, but each element must spell out Case for that to work.
  const std::array cases{
      Case{kNone, "fallback"},
      Case{"", ""},  // an empty value is a value
      Case{"  padded  ", "  padded  "},
      Case{"x", "x"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that each row starts from a fresh object and not from the one
    // the previous row wrote through.
    ScopedEnv env;
    env.put(kVar, c.value);
    EXPECT_EQ(env_str(kVar, "fallback"), c.expected) << c.value.value_or("<unset>");
  }
}

TEST(EnvBool, AcceptsTheTruthWordsTrimmedInAnyCaseElseDefault) {
  struct Case {
    std::optional<std::string> value;
    bool default_value;
    bool expected;
  };
  // For each accepted word the default is the opposite of the expected result, so a reader that
  // merely fell back to the default would fail the row. Rejected words expect the default itself:
  // "2" gives true with default true, and "t" gives false with default false.
  const std::array cases{
      Case{kNone, true, true},     Case{kNone, false, false},   Case{" Yes ", false, true},
      Case{"TRUE", false, true},   Case{"1", false, true},      Case{"y", false, true},
      Case{"On", false, true},     Case{"\tno\n", true, false}, Case{"0", true, false},
      Case{"FALSE", true, false},  Case{"n", true, false},      Case{"off", true, false},
      Case{"2", true, true},       Case{"t", false, false},     Case{"", true, true},
      Case{"yess", false, false},  Case{"\u00a0on\u3000", false, true},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.put(kVar, c.value);
    EXPECT_EQ(env_bool(kVar, c.default_value), c.expected) << c.value.value_or("<unset>");
  }
}

TEST(ParseIntText, FollowsTheWholeNumberGrammar) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  // An underscore is accepted only singly and between two digits: "1_0_0" reads as 100, while
  // "_1", "1_" and "1__000" give nothing. Leading zeros do not switch to octal, so "007" is 7.
  // Overflow is not a parse failure: the text one above the maximum gives the same result as the
  // maximum itself, so a caller cannot tell the two apart.
  const std::array cases{
      Case{"42", 42},
      Case{" 42\t", 42},
      Case{"+7", 7},
      Case{"-7", -7},
      Case{"007", 7},
      Case{"1_000", 1000},
      Case{"0_7", 7},
      Case{"1_0_0", 100},
      Case{"\u20031\u00a0", 1},  // Unicode blanks around the number
      Case{"9223372036854775807", kMax},
      Case{"-9223372036854775808", kMin},
      Case{"9223372036854775808", kMax},  // beyond 64 bits: saturates
      Case{"-99999999999999999999999", kMin},
      Case{"", kNone},
      Case{"   ", kNone},
      Case{"7.0", kNone},
      Case{"1e3", kNone},
      Case{"0x10", kNone},
      Case{"12abc", kNone},
      Case{"1__000", kNone},
      Case{"_1", kNone},
      Case{"1_", kNone},
      Case{"+", kNone},
      Case{"+-1", kNone},
      Case{"1 2", kNone},
      Case{"\u0661", kNone},  // non-ASCII digits are not accepted
  };
  // Comparing optionals checks both the value and whether there is one. The quotes in the message
  // make blank or empty text visible.
  for (const auto& c : cases) EXPECT_EQ(parse_int_text(c.text), c.expected) << "'" << c.text << "'";
}

TEST(EnvInt, ParsesThenClampsAndNeverClampsTheDefault) {
  struct Case {
    std::optional<std::string> value;
    std::int64_t default_value;
    std::optional<std::int64_t> min_value;
    std::optional<std::int64_t> max_value;
    std::int64_t expected;
  };
  // With bounds 10 and 3, the value 5 is raised to 10 and then cut to 3. std::clamp is undefined
  // when the lower bound exceeds the upper, so it cannot serve for that row. Text too long for 64
  // bits saturates first and is clamped afterwards, which gives 100 and not the default 0.
  const std::array cases{
      Case{" 42 ", 5, kNone, kNone, 42},
      Case{"+7", 5, kNone, kNone, 7},
      Case{"1_000", 5, kNone, kNone, 1000},
      Case{"7.0", 5, kNone, kNone, 5},
      Case{"abc", 5, kNone, kNone, 5},
      Case{"", 5, kNone, kNone, 5},
      Case{"0", 5, 1, kNone, 1},
      Case{"1", 5, 1, kNone, 1},
      Case{"500", 5, kNone, 100, 100},
      Case{"-3", 5, 0, 10, 0},
      Case{"3", 5, 0, 10, 3},
      Case{kNone, 5, 10, kNone, 5},     // unset: the default, unclamped
      Case{"junk", 50, 0, 10, 50},      // unusable: the default, unclamped
      Case{"5", 0, 10, 3, 3},           // contradicting bounds: the upper one wins
      Case{"99999999999999999999", 0, kNone, 100, 100},
      Case{"-99999999999999999999", 0, -100, kNone, -100},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.put(kVar, c.value);
    EXPECT_EQ(env_int(kVar, c.default_value, c.min_value, c.max_value), c.expected)
        << c.value.value_or("<unset>");
  }
}

TEST(ParseFloatText, FollowsTheRealNumberGrammar) {
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  // Digits on one side of the point are enough, so "5." and ".5" pass but "." does not. An
  // underscore needs a digit on both sides, in the fraction and exponent too: "1.2_5" is 1.25,
  // while "1_.5" and "1._5" are refused. Values out of range still parse, to infinity or to zero.
  const std::array cases{
      Case{"1e-3", 0.001},
      Case{"1E3", 1000.0},
      Case{"2.5", 2.5},
      Case{" -2.5 ", -2.5},
      Case{"+.5", 0.5},
      Case{"5.", 5.0},
      Case{"1_000.5", 1000.5},
      Case{"1.2_5", 1.25},
      Case{"1e1_0", 1e10},
      Case{"1.e2", 100.0},
      Case{".5e-1", 0.05},
      Case{"007", 7.0},
      Case{"inf", kInf},
      Case{"-Infinity", -kInf},
      Case{"+INF", kInf},
      Case{"1e400", kInf},
      Case{"1e-400", 0.0},
      Case{"", kNone},
      Case{".", kNone},
      Case{"e5", kNone},
      Case{"1e", kNone},
      Case{"1e+", kNone},
      Case{"1_.5", kNone},
      Case{"1._5", kNone},
      Case{"1__0", kNone},
      Case{"0x1p3", kNone},
      Case{"1.5f", kNone},
      Case{"infinit", kNone},
      Case{"in f", kNone},
      Case{"1,5", kNone},
      Case{"--1", kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_float_text(c.text), c.expected) << "'" << c.text << "'";
  // NaN compares unequal even to itself, so these texts cannot be rows of the table above, where
  // EXPECT_EQ would fail on a correct result.
  for (const char* nan_text : {"nan", "NaN", "-nan", " +NAN "}) {
    auto parsed = parse_float_text(nan_text);
    // Must stop the test here, because the next check dereferences the optional.
    ASSERT_TRUE(parsed.has_value()) << nan_text;
    EXPECT_TRUE(std::isnan(*parsed)) << nan_text;
  }
}

// An infinity is clamped like any value; a NaN, which no comparison
// holds, becomes the lower bound, else the upper one, else stays NaN. No
// value is refused with a line.
TEST(EnvFloat, ClampsEveryParsedValueIncludingInfinitiesAndNaN) {
  struct Case {
    std::optional<std::string> value;
    double default_value;
    std::optional<double> min_value;
    std::optional<double> max_value;
    double expected;  // NaN: a NaN
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // The row with default 0.89 expects 0.1, which shows that a NaN goes to the lower bound and not
  // to the default. Crossed bounds behave as for integers: 0.7 is raised to 2.0 and then cut to
  // 1.0.
  const std::array cases{
      Case{"1e-3", 9.0, kNone, kNone, 0.001},
      Case{"nan", 9.0, 0.0, kNone, 0.0},
      Case{"nan", 9.0, kNone, 10.0, 10.0},
      Case{"NaN", 0.89, 0.1, 0.999, 0.1},
      Case{"nan", 9.0, kNone, kNone, kNaN},
      Case{"inf", 9.0, kNone, 10.0, 10.0},
      Case{"-inf", 9.0, -1.0, kNone, -1.0},
      Case{" -Infinity ", 9.0, kNone, kNone, -kInf},
      Case{"1e999", 9.0, kNone, 100.0, 100.0},  // too large to be finite: an infinity
      Case{"1e308", 9.0, kNone, 100.0, 100.0},
      Case{"0.5", 9.0, 0.5, kNone, 0.5},
      Case{"abc", 9.0, 0.0, 1.0, 9.0},
      Case{kNone, 9.0, 0.0, 1.0, 9.0},
      Case{"0.7", 9.0, 2.0, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.put(kVar, c.value);
    // Has to exist before the read, so that a line logged during the call would be among its
    // records.
    const base::log::Capture log;
    const double read = env_float(kVar, c.default_value, c.min_value, c.max_value);
    // An expected NaN needs its own branch, since an equality check could not pass.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(read)) << c.value.value_or("<unset>");
    } else {
      EXPECT_EQ(read, c.expected) << c.value.value_or("<unset>");
    }
    EXPECT_TRUE(log.records().empty()) << c.value.value_or("<unset>");
  }
}

TEST(EnvFloat, ReadsTheSameFromAGivenEnvironment) {
  // "D" is left out on purpose: its default 9.0 must come back although the upper bound is 1.0.
  platform::env::FakeEnvironment env({{"A", "0.25"}, {"B", "nan"}, {"C", "2"}});
  EXPECT_EQ(env_float(env, "A", 9.0), 0.25);
  EXPECT_EQ(env_float(env, "B", 9.0, 0.0, 1.0), 0.0);
  EXPECT_EQ(env_float(env, "C", 9.0, 0.0, 1.0), 1.0);
  EXPECT_EQ(env_float(env, "D", 9.0, 0.0, 1.0), 9.0);
}

TEST(StripWhitespace, RemovesTheEnginesWhitespaceOnlyAtTheEnds) {
  EXPECT_EQ(strip_whitespace(" \t a b \n"), "a b");
  EXPECT_EQ(strip_whitespace("\u00a0\u2003x\u3000"), "x");
  EXPECT_EQ(strip_whitespace("\u200bx"), "\u200bx");  // zero-width space is not white space
  // Bytes that are not UTF-8 stay as they are.
  EXPECT_EQ(strip_whitespace(" \xff\xfe "), "\xff\xfe");
  // Text made only of blanks must shrink to empty, the case where trimming from both ends meets.
  EXPECT_EQ(strip_whitespace("   "), "");
}

}  // namespace
}  // namespace corvane
