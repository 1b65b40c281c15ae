/*
 * Runs tables of raw reply texts through parse_reply_json and compares what comes back with a
 * compact JSON dump or with nothing. The last test takes balance_brackets by itself, the step that
 * closes what a cut reply left open. The tests share no state, and each row's name or text labels
 * its failure.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "base/json.h"
#include "corvane/postedit/reply_parsing.h"

namespace corvane {
namespace {

using base::Json;

struct ReplyCase {
  const char* name;
  std::string raw;
  const char* expected;  // the object's JSON, or nullptr for nothing
};

TEST(ReplyParsing, RecoversTheObjectWhereItCan) {
  // The size has to follow the rows. With too few rows the rest are value-initialised, an empty
  // raw and a null expected, and pass unnoticed.
  const std::array<ReplyCase, 22> cases{{
      {"empty", "", nullptr},
      {"white space", " \n\t\u00a0", nullptr},
      {"plain", R"({"changed": false})", R"({"changed":false})"},
      {"fenced with tag", "```json\n{\"a\": 1}\n```", R"({"a":1})"},
      {"fenced without tag", "```\n{\"a\": 1}\n```", R"({"a":1})"},
      {"closing fence on the brace's line", "```json\n{\"a\": 1}```", R"({"a":1})"},
      {"upper-case tag stays, object found", "```JSON\n{\"a\": 1}\n```", R"({"a":1})"},
      {"fence alone", "```", nullptr},
      {"array", R"([{"a": 1}])", nullptr},
      {"string", R"("{\"a\": 1}")", nullptr},
      {"number", "12", nullptr},
      {"null", "null", nullptr},
      {"prose around one object", "Here you go: {\"a\": [1, 2]} Hope it helps.", R"({"a":[1,2]})"},
      {"two objects", "first {\"a\": 1} then {\"b\": 2}", nullptr},
      {"cut after the last edit", R"({"changed": true, "edits": [{"find": "a", "replace": "b"})",
       R"({"changed":true,"edits":[{"find":"a","replace":"b"}]})"},
      {"cut inside a string", R"({"edits": [{"find": "a)", nullptr},
      {"mismatched closer", R"({"edits": [1})", nullptr},
      {"closer with nothing open", R"(]{"a": 1)", nullptr},
      {"prose before a cut object", R"(Sure: {"a": [1)", nullptr},
      {"escaped quote in a string", R"({"a": "say \"}\" now", "b": [1)", R"({"a":"say \"}\" now","b":[1]})"},
      {"trailing comma after repair", R"({"a": [1,)", nullptr},
      {"non-ASCII", "```json\n{\"find\": \"\u00b5g\"}\n```", "{\"find\":\"\u00b5g\"}"},
  }};
  for (const ReplyCase& c : cases) {
    const std::optional<Json> object = parse_reply_json(c.raw);
    if (c.expected == nullptr) {
      EXPECT_FALSE(object.has_value()) << c.name;
    } else {
      // ASSERT, since the next line dereferences the optional; a failure here also skips the
      // remaining rows.
      ASSERT_TRUE(object.has_value()) << c.name;
      EXPECT_EQ(object->dump(), c.expected) << c.name;
    }
  }
}

TEST(ReplyParsing, TooDeepANestingIsNoObject) {
  // These brackets do balance, so depth alone is the reason for refusal.
  const std::string deep = "{\"a\": " + std::string(10000, '[') + std::string(10000, ']') + "}";
  EXPECT_FALSE(parse_reply_json(deep).has_value());
  // Cut off, the repair appends ten thousand closers and must still refuse.
  EXPECT_FALSE(parse_reply_json("{\"a\": " + std::string(10000, '[')).has_value());
}

// Three rules meet here: closers mirror the open brackets, so {, [, { gets }]}; a wrong closer or
// an object cut inside a string gives nullopt; text without brackets comes back unchanged, even
// when its quote is never closed.
TEST(BalanceBrackets, AppendsClosersInnermostFirst) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // Backslashes count only inside strings: the doubled one escapes itself, so the quote after it
  // ends the string, while the one before the brace does not hide the brace.
  const std::array<Case, 7> cases{{
      {"no brackets", std::string("no brackets")},
      {R"("open string)", std::string(R"("open string)")},
      {R"({"a": [1, {"b": 2)", std::string(R"({"a": [1, {"b": 2}]})")},
      {R"({"a": "x\\")", std::string(R"({"a": "x\\")") + "}"},
      {R"(\{"a": 1)", std::string(R"(\{"a": 1})")},
      {R"({"a": "unterminated)", std::nullopt},
      {R"([})", std::nullopt},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(balance_brackets(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace corvane
