/*
 * Pins down the JSON reader and the string quoter of the updater: which texts parse, how strings
 * decode, and where the size and depth limits lie. Every text goes through one helper that applies
 * the updater's limits, and a refused text gives an empty optional. The member lookups then run on
 * a parsed document, and quoting is checked both byte for byte and by parsing its result again.
 */
#include <gtest/gtest.h>

#include "updater/json/json_value.h"

namespace ovelin::updater {
namespace {

std::optional<JsonValue> Parse(std::string_view text) { return ParseJson(text, kUpdaterJsonLimits); }

TEST(UpdaterJson, GrammarTable) {
  struct Case {
    std::string_view text;
    bool parses;
  };
  // Stricter than many readers: a repeated name is refused, though "a" and "A" are two names, and
  // so are an escaped NUL and half a surrogate pair. Only the blanks of JSON count, so a form feed
  // or a no-break space in front fails. A number too large for a double, such as 1e400, is
  // refused.
  const Case cases[] = {
      {"{}", true}, {"[]", true}, {" \t\r\n{ \"a\" : [1, 2] }\n", true}, {"1", true}, {"\"s\"", true},
      {"true", true}, {"null", true}, {"-0", true}, {"0.5", true}, {"1E5", true}, {"2e-3", true},
      {"1e-400", true},  // underflow to zero is a number
      {"", false}, {"01", false}, {"-", false}, {"1.", false}, {".5", false}, {"+1", false}, {"1e", false},
      {"1e+", false}, {"True", false}, {"NULL", false}, {"1e400", false}, {"[1,]", false}, {"{\"a\":1,}", false},
      {"{\"a\":1,\"a\":2}", false}, {"{\"a\":1,\"A\":2}", true}, {"\f{}", false}, {"\xC2\xA0{}", false},
      {"{} x", false}, {"[1 2]", false}, {"{\"a\" 1}", false}, {"{1:2}", false},
      {"\"a\tb\"", false}, {"\"\\u0000\"", false}, {"\"\\ude00\"", false}, {"\"\\ud83dx\"", false},
      {"\"\\ud83d\\u0041\"", false}, {"\"\\x\"", false}, {"\"\\u12\"", false}, {"\"open", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text).has_value(), c.parses) << c.text;
}

TEST(UpdaterJson, StringsDecode) {
  EXPECT_EQ(Parse("\"\\u00e9\"")->text, "\xC3\xA9");
  // The pair joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes of UTF-8.
  EXPECT_EQ(Parse("\"\\ud83d\\ude00\"")->text, "\xF0\x9F\x98\x80");
  EXPECT_EQ(Parse("\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"")->text, "\"/\\\b\f\n\r\t");
  // A raw byte that is not valid UTF-8 passes through unchanged.
  EXPECT_EQ(Parse("\"\xFF\"")->text, "\xFF");
}

TEST(UpdaterJson, SizeAndDepthLimits) {
  // 65534 letters and two quotes make 65536 bytes, the largest text taken. One trailing blank is
  // harmless to the grammar, so its refusal below is due to size alone.
  std::string exact = "\"" + std::string(65534, 'a') + "\"";
  ASSERT_EQ(exact.size(), 65536u);
  EXPECT_TRUE(Parse(exact));
  EXPECT_FALSE(Parse(exact + " "));
  EXPECT_TRUE(Parse(std::string(16, '[') + std::string(16, ']')));
  EXPECT_FALSE(Parse(std::string(17, '[') + std::string(17, ']')));
  EXPECT_FALSE(Parse(std::string(9, '[') + std::string(8, '{') + std::string(8, '}') + std::string(9, ']')));
}

TEST(UpdaterJson, MembersAndUnsigned) {
  const auto doc = Parse(R"({"b":true,"n":9007199254740992,"m":9007199254740993,"o":9007199254740994,
                             "f":1.5,"neg":-1,"z":-0,"w":1.0,"e":1e3,"s":"x"})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(AsBool(FindMember(*doc, "b")), true);
  EXPECT_EQ(AsBool(FindMember(*doc, "s")), std::nullopt);
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "n")), 9007199254740992u);
  // 2^53 + 1 has no double of its own and rounds to 2^53, the largest value accepted. 2^53 + 2 is
  // exact and lies above the bound, so it is refused.
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "m")), 9007199254740992u);
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "o")), std::nullopt);
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "f")), std::nullopt);
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "neg")), std::nullopt);
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "z")), 0u);
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "w")), 1u);
  EXPECT_EQ(AsUnsigned(FindMember(*doc, "e")), 1000u);
  EXPECT_EQ(AsString(FindMember(*doc, "s")), "x");
  EXPECT_EQ(FindMember(*doc, "S"), nullptr);
  EXPECT_EQ(FindMember(*Parse("[1]"), "b"), nullptr);
}

TEST(UpdaterJson, Quote) {
  EXPECT_EQ(QuoteJsonString("a\n\""), "\"a\\u000a\\\"\"");
  EXPECT_EQ(QuoteJsonString("\t/\x7f\xff\\"), "\"\\u0009/\x7f\xff\\\\\"");
  // The blank after \x1f ends the hex escape, which would otherwise swallow the "e" of "end".
  EXPECT_EQ(Parse(QuoteJsonString("line\x01\x1f end"))->text, "line\x01\x1f end");
}

}  // namespace
}  // namespace ovelin::updater
