// The link's frame reader gives exactly what base::parse_outside_json gives:
// the same value with the same number types and key order, or the same
// failure, whether it reads the text itself or hands it over. One reader
// serves every case, so what a failed or deep reading leaves in its buffers
// is carried into the next.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine_link/link_frame_reader.h"
#include "base/json.h"

namespace app {
namespace {

// Equal values of equal JSON types, objects in the same key order, reals
// bit for bit (0.0 is not -0.0).
bool sameJson(const base::Json& a, const base::Json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case base::Json::value_t::object: {
      if (a.size() != b.size()) return false;
      auto left = a.items().begin();
      auto right = b.items().begin();
      for (; left != a.items().end(); ++left, ++right) {
        if (left.key() != right.key() || !sameJson(left.value(), right.value())) return false;
      }
      return true;
    }
    case base::Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameJson(a[i], b[i])) return false;
      }
      return true;
    }
    case base::Json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    default:
      return a == b;
  }
}

std::string shownText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

class LinkFrameReaderTest : public ::testing::Test {
 protected:
  // Reads `text` with the link's reader and with the full reader and
  // compares the outcomes. The text lies in a buffer of its exact size, so
  // that a read past its end is caught by the address checks.
  ::testing::AssertionResult readsAlike(std::string_view whole) {
    const std::vector<char> exact(whole.begin(), whole.end());
    const std::string_view text(exact.data(), exact.size());
    base::JsonParseError expectedError;
    const base::Json expected = base::parse_outside_json(text, expectedError);
    base::JsonParseError error;
    const base::Json value = reader.read(text, error);
    if (expected.is_discarded() != value.is_discarded()) {
      return ::testing::AssertionFailure() << shownText(text) << ": read " << (value.is_discarded() ? "as no" : "as")
                                           << " JSON by the link's reader only";
    }
    if (expected.is_discarded()) {
      if (error.kind != expectedError.kind || error.byte != expectedError.byte) {
        return ::testing::AssertionFailure() << shownText(text) << ": failure at byte " << error.byte
                                             << " instead of " << expectedError.byte;
      }
      return ::testing::AssertionSuccess();
    }
    if (!sameJson(value, expected)) {
      return ::testing::AssertionFailure() << shownText(text) << ": read as " << value.dump() << " instead of "
                                           << expected.dump();
    }
    return ::testing::AssertionSuccess();
  }

  LinkFrameReader reader;
};

const std::string kCommitFrame =
    R"({"v":1,"event_id":41,"ts_ms":1700000000000,"session_id":"s-1","type":"inject.commit","payload":{)"
    R"("commit_id":"c-41","boundary_kind":"pause","text":"Temp 38.5 )" "\xc2\xb0" R"(C, \"stable\"\n)"
    "\xe2\x80\x94 r\xc3\xa9vis\xc3\xa9." R"(",)"
    R"("char_count":30,"prefix_action":"keep_space","corrections":[{"original":"a","corrected":"b","reason":"c"}],)"
    R"("command_positions":[29,0],"delete_preceding_count":2.0,"turn_order":null,"words_only":false,)"
    R"("no_change":true,"speech_prob":0.8125,"gain":-1.5e-3,"at":-7}})";

// One object of `members` keys "k0", "k1", …, each then given again (in
// another order, a nested value replaced by a number) `repeats` keys
// apart, and a repeat of one key in an object inside it.
std::string repeatedKeys(std::size_t members, std::size_t repeats) {
  std::string text = "{";
  for (std::size_t i = 0; i < members; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + (i % 3 == 0 ? R"({"x":[1,{"y":2,"y":3}]})" : std::to_string(i)) + ",";
  }
  for (std::size_t i = members; i-- > 0;) {
    if (i % repeats == 0) text += "\"k" + std::to_string(i) + "\":-" + std::to_string(i) + ",";
  }
  return text + R"("\u006b1":"escaped"})";
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
std::string nestedObjects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(depth, '}');
}

TEST_F(LinkFrameReaderTest, ReadsWhatTheFullReaderReads) {
  const std::vector<std::string> texts = {
      kCommitFrame,
      // UTF-8 texts as the engine writes them, two to four bytes a character.
      "{\"text\":\"Temp 38.5 \xc2\xb0" "C \xe2\x80\x94 \xf0\x9f\x98\x80 \xe2\x82\xac\"}",
      R"({"a":"q\" b\\ s\/ \b\f\n\r\t"})",
      R"({"a":"\u00e9\ud83d\ude00"})",
      R"({"a":"\u0041\u00E9\u20aC\uD83D\uDE00\u0000 \u001f\u007f\u0800\uffff"})",
      R"({"\u0061":1,"a":2,"b\u0000":3,"b":4})",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } , \"c\" : [ ] } \n",
      R"({"a":1,"b":2,"a":3})",
      R"([{"k":[{"k":[]},{"k":{"x":[1,[2,[3]]]}}]},[],{}])",
      "5", "\"x\"", "null", "true", "false", "-0", "0", "-0.0", "0.0",
      "1.5e3", "1E-2", "1e+2", "2.2250738585072014e-308", "4.9e-324", "1e-400", "0.1", "123456789.123456789e-5",
      "18446744073709551615", "18446744073709551616", "9223372036854775807", "9223372036854775808",
      "-9223372036854775808", "-9223372036854775809",
      nested(64),
      "{\"deep\":" + nested(63) + "}",
      nestedObjects(64),
      // Few members are searched, many looked up; repeats on both sides.
      repeatedKeys(10, 2),
      repeatedKeys(17, 16),
      repeatedKeys(2000, 7),
  };
  for (const std::string& text : texts) EXPECT_TRUE(readsAlike(text));
}

TEST_F(LinkFrameReaderTest, FailsWhereTheFullReaderFails) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {
      "", " ", "01", "1.", ".5", "+1", "-", "1e", "1e+", "-a", "1e999", "-1e999", "[1,]", R"({"a":1,})",
      R"({"a"})", "{a:1}", "{} x", "{}{}", "nul", "tru", "falsey", R"({"a":"\x"})", R"({"a":"\u12"})",
      R"({"a":"\ud800"})", R"({"a":"\udc00"})", R"({"a":"\ud800\u0041"})", R"({"a":"\ud800\n"})",
      R"({"a":"\ud800\udbff"})", R"({"a":"\u12g4"})", R"({"a":"\ud83d\ude0"})", "{\"a\":\"tab\there\"}", "{\"a\":\"line\nbreak\"}", "\"unterminated",
      // Malformed UTF-8: an overlong form, a surrogate, past U+10FFFF, a
      // cut sequence, a lone continuation byte, a lead byte that never is.
      "\"\xc0\x80\"", "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"",
      "\"\x80\"", "\"\xff\"", "\"\xf0\x9f\x98\"",
      "{\"a\":1}\0"s, "\"a\0b\""s, "[\0]"s,
      nested(65),
      "{\"deep\":" + nested(64) + "}",
      nestedObjects(65),
      "[" + nested(64),
  };
  for (const std::string& text : texts) EXPECT_TRUE(readsAlike(text));
}

// Every cut of a frame holding each shape read, and every byte of it
// replaced by one that changes its shape, reads alike.
TEST_F(LinkFrameReaderTest, EveryCutAndReplacedByteOfAFrameReadsAlike) {
  const std::string frame = R"({"t":"a\"\n )" "\xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80"
                            R"(\u00e9\ud83d\ude00","n":[0,-7,12,1.5e-3],"o":{"b":true,"f":false,"z":null,"e":{},"l":[]},)"
                            R"("n":1})";
  const std::string replacements = std::string("\"\\,}]0-.eu\x80\xed") + '\0';
  for (std::size_t cut = 0; cut < frame.size(); ++cut) EXPECT_TRUE(readsAlike(frame.substr(0, cut)));
  for (std::size_t at = 0; at < frame.size(); ++at) {
    for (const char replacement : replacements) {
      std::string changed = frame;
      changed[at] = replacement;
      EXPECT_TRUE(readsAlike(changed));
    }
  }
}

}  // namespace
}  // namespace app
