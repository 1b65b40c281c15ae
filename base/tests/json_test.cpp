#include "base/json.h"
#include "base/json_as_given.h"
#include "base/json_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using base::Json;

TEST(CanonicalJson, SortsKeysAtEveryLevelWithSpacedSeparators) {
  Json inner_item = Json::object();
  inner_item["z"] = 1;
  inner_item["y"] = 2;
  Json inner = Json::object();
  inner["d"] = Json::array({inner_item});
  inner["c"] = nullptr;
  inner["e"] = Json::object();
  inner["f"] = Json::array();
  Json value = Json::object();
  value["b"] = 1;
  value["a"] = inner;
  value["B"] = Json::array({true, false});
  EXPECT_EQ(base::canonical_json(value),
            R"({"B": [true, false], "a": {"c": null, "d": [{"y": 2, "z": 1}], "e": {}, "f": []}, "b": 1})");
  EXPECT_EQ(base::canonical_json(value, base::JsonSpacing::compact),
            R"({"B":[true,false],"a":{"c":null,"d":[{"y":2,"z":1}],"e":{},"f":[]},"b":1})");
  // The value itself keeps its insertion order.
  EXPECT_EQ(value.begin().key(), "b");
}

TEST(CanonicalJson, SortsKeysByCodePointNotByUtf16Unit) {
  // U+FF01 comes before U+1F600 by code point, after it in UTF-16 units.
  Json value = Json::object();
  value["\xef\xbc\x81"] = 1;      // U+FF01
  value["\xf0\x9f\x98\x80"] = 2;  // U+1F600
  value["a"] = 3;
  value["z"] = 4;
  value["\xc3\xa9"] = 5;      // é
  value["\xe2\x82\xac"] = 6;  // €
  EXPECT_EQ(base::canonical_json(value),
            R"({"a": 3, "z": 4, "\u00e9": 5, "\u20ac": 6, "\uff01": 1, "\ud83d\ude00": 2})");
}

struct StringCase {
  const char* name;
  std::string utf8;
  std::string expected;
};

TEST(CanonicalJson, EscapesStringsAsciiOnly) {
  const std::array cases{
      StringCase{"plain", "a b~", R"("a b~")"},
      StringCase{"short escapes", "\b\f\n\r\t\"\\", R"("\b\f\n\r\t\"\\")"},
      StringCase{"slash kept", "a/b", R"("a/b")"},
      StringCase{"other controls and DEL", std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      StringCase{"latin-1 and C1", "\xc3\xa9\xc2\x80", R"("\u00e9\u0080")"},
      StringCase{"BMP", "\xe2\x82\xac", R"("\u20ac")"},
      StringCase{"astral as surrogate pair", "\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
      StringCase{"last code point", "\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},
      StringCase{"ill-formed UTF-8 as U+FFFD", "a\xff" "b", R"("a\ufffdb")"},
      StringCase{"empty", "", R"("")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::canonical_json(Json(c.utf8)), c.expected) << c.name;
  }
}

// The layout for text a model reads: non-ASCII as itself, members in their
// order; only what JSON cannot hold raw is escaped, whether the text is
// copied in runs or read character by character.
TEST(AsGivenJson, KeepsCharactersAndOrderEscapingOnlyWhatJsonNeeds) {
  const std::array cases{
      StringCase{"plain", "a b~", R"("a b~")"},
      StringCase{"short escapes between letters", "x\b\f\n\r\t\"\\y", R"("x\b\f\n\r\t\"\\y")"},
      StringCase{"other controls, DEL kept", std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      StringCase{"latin-1, C1, BMP and astral as themselves", "\xc3\xa9\xc2\x80\xe2\x82\xac\xf0\x9f\x98\x80",
                 "\"\xc3\xa9\xc2\x80\xe2\x82\xac\xf0\x9f\x98\x80\""},
      StringCase{"a quote after non-ASCII", "caf\xc3\xa9 \"x\"", "\"caf\xc3\xa9 \\\"x\\\"\""},
      StringCase{"ill-formed UTF-8 as U+FFFD", "\xc3\xa9\xff\"", "\"\xc3\xa9\xef\xbf\xbd\\\"\""},
      StringCase{"empty", "", R"("")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::as_given_json(Json(c.utf8)), c.expected) << c.name;
  }
  Json object = Json::object();
  object["z"] = "\xc3\xa9";
  object["a"] = Json::array({1, "\n"});
  EXPECT_EQ(base::as_given_json(object), "{\"z\": \"\xc3\xa9\", \"a\": [1, \"\\n\"]}");
}

// Long texts are scanned eight bytes at a time: a byte that needs escaping
// or checking is found wherever it falls in a word, in both layouts.
TEST(JsonWriter, FindsEveryByteThatNeedsAttentionWhereverItFalls) {
  struct Special {
    std::string bytes;
    std::string as_given;
    std::string canonical;
  };
  const std::array specials{
      Special{"\"", "\\\"", "\\\""},
      Special{"\\", "\\\\", "\\\\"},
      Special{std::string(1, '\0'), "\\u0000", "\\u0000"},
      Special{"\x1f", "\\u001f", "\\u001f"},
      Special{"\x7f", "\x7f", "\\u007f"},
      Special{"\xc3\xa9", "\xc3\xa9", "\\u00e9"},
      Special{"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\\ud83d\\ude00"},
      Special{"\xe2\x82", "\xef\xbf\xbd", "\\ufffd"},
      Special{" ", " ", " "},
  };
  for (const Special& special : specials) {
    for (std::size_t at = 0; at < 17; ++at) {
      const std::string before(at, 'a');
      const std::string after(17 - at, 'b');
      const Json text(before + special.bytes + after);
      EXPECT_EQ(base::as_given_json(text), "\"" + before + special.as_given + after + "\"") << at;
      EXPECT_EQ(base::canonical_json(text), "\"" + before + special.canonical + after + "\"") << at;
    }
  }
}

// The writer's own events, separators added between them.
TEST(JsonWriter, WritesEventsWithTheLayoutsSeparators) {
  std::string out;
  base::JsonWriter json(out, base::JsonLayout::as_given);
  json.begin_object();
  json.key("z");
  json.begin_array();
  json.integer(-1);
  json.unsigned_integer(18446744073709551615ULL);
  json.real(0.5);
  json.boolean(false);
  json.null();
  json.begin_object();
  json.end_object();
  json.end_array();
  json.key("a");
  json.value(Json::parse(R"({"y": 1, "x": "\u00e9"})"));
  json.end_object();
  EXPECT_EQ(out, "{\"z\": [-1, 18446744073709551615, 0.5, false, null, {}], \"a\": {\"y\": 1, \"x\": \"\xc3\xa9\"}}");
  out.clear();
  base::JsonWriter compact(out, base::JsonLayout::canonical_compact);
  compact.begin_array();
  compact.value(Json::parse(R"({"y": 1, "x": [true]})"));
  compact.string("\xc3\xa9");
  compact.end_array();
  EXPECT_EQ(out, R"([{"x":[true],"y":1},"\u00e9"])");
  // On the wire: members as given, no spaces, letters as themselves, and a
  // real JSON cannot hold as null.
  out.clear();
  base::JsonWriter wire(out, base::JsonLayout::wire);
  wire.begin_array();
  wire.value(Json::parse(R"({"y": 1, "x": ["\u00e9", 0.5]})"));
  wire.real(std::numeric_limits<double>::quiet_NaN());
  wire.real(-std::numeric_limits<double>::infinity());
  wire.value(Json(std::numeric_limits<double>::infinity()));
  wire.end_array();
  EXPECT_EQ(out, "[{\"y\":1,\"x\":[\"\xc3\xa9\",0.5]},null,null,null]");
}

struct RealCase {
  double value;
  const char* expected;
};

TEST(CanonicalJson, WritesRealsInShortestRoundTripForm) {
  const std::array cases{
      RealCase{0.0, "0.0"},
      RealCase{-0.0, "-0.0"},
      RealCase{1.0, "1.0"},
      RealCase{1.5, "1.5"},
      RealCase{100.0, "100.0"},
      RealCase{0.1, "0.1"},
      RealCase{0.30000000000000004, "0.30000000000000004"},
      RealCase{1.0 / 3.0, "0.3333333333333333"},
      RealCase{0.0001, "0.0001"},
      RealCase{1e-05, "1e-05"},
      RealCase{2.5e-07, "2.5e-07"},
      RealCase{123456789012345.0, "123456789012345.0"},
      RealCase{1e15, "1000000000000000.0"},
      RealCase{1234567890123456.0, "1234567890123456.0"},
      RealCase{1e16, "1e+16"},
      RealCase{1.2345678901234568e+16, "1.2345678901234568e+16"},
      RealCase{1e22, "1e+22"},
      RealCase{-3.25e100, "-3.25e+100"},
      RealCase{5e-324, "5e-324"},
      RealCase{1.7976931348623157e308, "1.7976931348623157e+308"},
      RealCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
      RealCase{std::numeric_limits<double>::infinity(), "Infinity"},
      RealCase{-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::canonical_json(Json(c.value)), c.expected) << c.expected;
  }
}

TEST(CanonicalJson, KeepsIntegersAndRealsApart) {
  Json value = Json::array();
  value.push_back(1);
  value.push_back(1.0);
  value.push_back(-5);
  value.push_back(std::numeric_limits<std::int64_t>::min());
  value.push_back(std::numeric_limits<std::uint64_t>::max());
  value.push_back(nullptr);
  EXPECT_EQ(base::canonical_json(value), "[1, 1.0, -5, -9223372036854775808, 18446744073709551615, null]");
  EXPECT_EQ(base::canonical_json(Json(true)), "true");
  EXPECT_EQ(base::canonical_json(Json::object()), "{}");
  EXPECT_EQ(base::canonical_json(Json::array()), "[]");
}

TEST(OrderedJsonDump, ReplacedKeyKeepsFirstPositionAndRealsStayReals) {
  Json value = Json::object();
  value["b"] = 1;
  value["a"] = 0.0;
  value["c"] = 2.5;
  value["b"] = 3;  // replaced, stays first
  EXPECT_EQ(value.dump(), R"({"b":3,"a":0.0,"c":2.5})");
  EXPECT_EQ(Json(1e-05).dump(), "1e-05");
  EXPECT_EQ(Json(1.0).dump(), "1.0");
  EXPECT_EQ(Json(1).dump(), "1");
}

TEST(ParseJson, ParsesKeepingOrderAndNumberKinds) {
  std::string error = "untouched";
  const Json value = base::parse_json(R"({"z": 1, "a": 1.0, "m": [true, null, "\u00e9"]})", &error);
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(value.begin().key(), "z");
  EXPECT_TRUE(value["z"].is_number_integer());
  EXPECT_TRUE(value["a"].is_number_float());
  EXPECT_EQ(value["m"][2].get<std::string>(), "\xc3\xa9");
  EXPECT_EQ(base::canonical_json(value), R"({"a": 1.0, "m": [true, null, "\u00e9"], "z": 1})");
}

TEST(ParseJson, ReturnsDiscardedValueAndMessageInsteadOfThrowing) {
  const std::array bad{"", "{", "[1,]", "{\"a\" 1}", "nul", "[1] x", "\"\xff\""};
  for (const char* text : bad) {
    std::string error;
    Json value;
    EXPECT_NO_THROW(value = base::parse_json(text, &error)) << text;
    EXPECT_TRUE(value.is_discarded()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  EXPECT_TRUE(base::parse_json("{").is_discarded());  // no error sink needed
}

TEST(ParseJson, ReadsTheWholeTextPastANulByte) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::size_t byte;
  };
  const Case cases[] = {
      {"{\"a\":1} \0 {\"x\":"s, 9},
      {"[1]\0"s, 4},
      {"\"a\0b\""s, 3},  // raw inside a string as well
  };
  for (const Case& c : cases) {
    base::JsonParseError error;
    EXPECT_TRUE(base::parse_json(c.text, error, 64).is_discarded());
    EXPECT_EQ(error.kind, base::JsonParseError::Kind::invalid);
    EXPECT_EQ(error.byte, c.byte);
    std::string message;
    EXPECT_TRUE(base::parse_json(c.text, &message).is_discarded());
    EXPECT_FALSE(message.empty());
  }
  // The escaped form is an ordinary character.
  base::JsonParseError error;
  EXPECT_EQ(base::parse_json(R"(["a\u0000b"])", error, 64)[0].get<std::string>(), "a\0b"s);
}

TEST(ParseJson, NestingPastTheLimitIsRefusedWithoutRecursing) {
  struct Case {
    std::string text;
    std::optional<std::size_t> refused_at;  // the byte of the bracket one level too deep
  };
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  const Case cases[] = {
      {"[[[1]]]", std::nullopt},
      {"[[[[1]]]]", 4},
      {R"({"a":{"b":[{}]}})", 12},
      // Brackets inside strings, escaped quotes and backslashes do not count.
      {R"(["[[[[", "\"[[[[", "\\", [[1]]])", std::nullopt},
      {R"(["\\", [[[1]]]])", 10},
      // Closers past the top neither count nor hide later openers.
      {"]]]][[[[", 8},
      {deep, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    base::JsonParseError error;
    const Json value = base::parse_json(c.text, error, 3);
    if (c.refused_at) {
      EXPECT_TRUE(value.is_discarded());
      EXPECT_EQ(error.kind, base::JsonParseError::Kind::too_deep);
      EXPECT_EQ(error.byte, *c.refused_at);
    } else {
      EXPECT_FALSE(value.is_discarded()) << error.message;
    }
  }
  // Malformed text within the limit is the parser's to report.
  base::JsonParseError error;
  EXPECT_TRUE(base::parse_json("[1,]", error, 3).is_discarded());
  EXPECT_EQ(error.kind, base::JsonParseError::Kind::invalid);
  EXPECT_EQ(error.byte, 4u);
}

TEST(ParseOutsideJson, RefusesNestingPastItsLimitAndOutOfRangeNumbersAsMalformed) {
  using Kind = base::JsonParseError::Kind;
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    std::optional<Kind> refused;
  };
  const Case cases[] = {
      {nested(base::OUTSIDE_JSON_MAX_DEPTH), std::nullopt},
      {nested(base::OUTSIDE_JSON_MAX_DEPTH + 1), Kind::too_deep},
      {R"({"type":"status","n":1e308})", std::nullopt},
      {R"({"type":"status","n":1e999})", Kind::invalid},
      {R"({"type":"status","n":-1e999})", Kind::invalid},
      {"{\"type\":\"x\"}\n", std::nullopt},
      {"{\"type\":", Kind::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    base::JsonParseError error;
    Json value;
    ASSERT_NO_THROW(value = base::parse_outside_json(c.text, error));
    EXPECT_EQ(value.is_discarded(), c.refused.has_value());
    if (c.refused) {
      EXPECT_EQ(error.kind, *c.refused) << error.message;
    }
  }
}

}  // namespace
