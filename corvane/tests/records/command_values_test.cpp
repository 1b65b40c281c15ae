/*
 * Pins down how loosely typed JSON values are read as truth values, texts, integers and reals.
 * Each test walks a table of inputs and prints the failing one, so a new case is one more row. The
 * two integer readers share their handling of fractions and of padded or signed texts, but part
 * ways on booleans and on numbers beyond 64 bits. A value that cannot be read gives nullopt,
 * except from coerce_int, which gives 0.
 */
#include "corvane/records/command_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json.h"

namespace corvane::command_values {
namespace {

using base::Json;

TEST(CommandValues, TruthValueCountsEmptyAndZeroAsFalse) {
  for (const char* text : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"}) {
    EXPECT_FALSE(truthy(Json::parse(text))) << text;
  }
  // Texts and containers are judged by whether they are empty, not by what they hold, so the text
  // "false", a lone space and [0] are all true.
  for (const char* text : {"true", "1", "-2", "0.5", "\"false\"", "\" \"", "[0]", "{\"a\": null}"}) {
    EXPECT_TRUE(truthy(Json::parse(text))) << text;
  }
}

TEST(CommandValues, TextFormPrintsValuesTheWayLogLinesDo) {
  struct Case {
    const char* json;
    const char* text;
    // Differs from the text form only when the value itself is a string. Strings inside an array
    // or object are quoted in both forms, and one that holds an apostrophe switches to double
    // quotes.
    const char* repr;
  };
  const Case cases[] = {
      {"\"abc\"", "abc", "'abc'"},
      {"\"it's\"", "it's", "\"it's\""},
      {"true", "True", "True"},
      {"false", "False", "False"},
      {"null", "None", "None"},
      {"3", "3", "3"},
      {"-12", "-12", "-12"},
      {"18446744073709551615", "18446744073709551615", "18446744073709551615"},
      {"2.5", "2.5", "2.5"},
      {"30.0", "30.0", "30.0"},
      {"[1, \"a\", null]", "[1, 'a', None]", "[1, 'a', None]"},
      {"{\"k\": true}", "{'k': True}", "{'k': True}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_form(Json::parse(c.json)), c.text) << c.json;
    EXPECT_EQ(repr_form(Json::parse(c.json)), c.repr) << c.json;
  }
}

TEST(CommandValues, LenientIntegerConversion) {
  struct Case {
    Json value;
    std::optional<std::int64_t> expected;
  };
  // Numbers are cut toward zero (-3.7 gives -3, -0.5 gives 0), but a text must be a whole integer,
  // so "7.5" fails where 12.9 passes. Spaces around the digits and one sign are allowed. Infinity
  // has no value, while the finite 1e300 is held at the largest integer.
  const Case cases[] = {
      {7, 7},
      {-3, -3},
      {true, 1},
      {false, 0},
      {12.9, 12},
      {-3.7, -3},
      {-0.5, 0},
      {"7", 7},
      {" 12 ", 12},
      {"+7", 7},
      {"-8", -8},
      {"\t42\n", 42},
      {"7.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1 2", std::nullopt},
      {nullptr, std::nullopt},
      {Json::array(), std::nullopt},
      {Json::object(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      // Beyond 64 bits: saturated.
      {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(try_coerce_int(c.value), c.expected) << c.value.dump();
    // With coerce_int a caller cannot tell an unreadable value from a real 0; only try_coerce_int
    // keeps them apart.
    EXPECT_EQ(coerce_int(c.value), c.expected.value_or(0)) << c.value.dump();
  }
}

// The reading of the app's numbers: nothing outside 64 bits is made to fit.
TEST(CommandValues, StrictIntegerReading) {
  // Booleans are not numbers here, unlike in the lenient conversion. The double written
  // 9223372036854775807.0 rounds up to 2^63, one past the largest 64-bit integer, so it is
  // refused, while the same digits as a text are read exactly and fit.
  const struct {
    Json value;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {Json(true), std::nullopt},
      {Json(false), std::nullopt},
      {Json(nullptr), std::nullopt},
      {Json(12.9), 12},
      {Json(-12.9), -12},
      {Json(12), 12},
      {Json("12"), 12},
      {Json(" -7 "), -7},
      {Json("+3"), 3},
      {Json("12.5"), std::nullopt},
      {Json(""), std::nullopt},
      {Json("-"), std::nullopt},
      {Json("1e3"), std::nullopt},
      {Json::array({1}), std::nullopt},
      {Json::object(), std::nullopt},
      {Json(std::numeric_limits<double>::infinity()), std::nullopt},
      {Json(std::nan("")), std::nullopt},
      {Json(1e300), std::nullopt},
      {Json(-1e300), std::nullopt},
      {Json(9223372036854775807.0), std::nullopt},
      {Json(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
      {Json("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
      {Json("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
      {Json("9223372036854775808"), std::nullopt},
      {Json(1'700'000'000'123LL), 1'700'000'000'123LL},
  };
  for (const auto& c : cases) EXPECT_EQ(read_int(c.value), c.expected) << c.value.dump();
}

TEST(CommandValues, RealNumbersFromNumbersAndTexts) {
  struct Case {
    Json value;
    std::optional<double> expected;
  };
  // Texts must be plain decimal: hex, a doubled sign and the words for infinity and NaN are
  // refused, though common C parsers take some of them. "1e999" is well formed but too large for a
  // double, so it has no value either. The accepted values are exact in binary, which lets the
  // check use plain equality.
  const Case cases[] = {
      {45, 45.0},
      {2.5, 2.5},
      {"30", 30.0},
      {" 12.5\t", 12.5},
      {"+90", 90.0},
      {"-1.5e2", -150.0},
      {".5", 0.5},
      {"soon", std::nullopt},
      {"", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"0x20", std::nullopt},
      {"1.5.2", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {Json::array({1}), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_real(c.value), c.expected) << c.value.dump();
  }
}

}  // namespace
}  // namespace corvane::command_values
