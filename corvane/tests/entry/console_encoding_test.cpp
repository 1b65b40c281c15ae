#include "corvane/entry/console_encoding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

namespace corvane {
namespace {

using Names = std::vector<std::string>;

// Leaves both streams on the default policy for the tests that follow.
class ConsoleEncoding : public ::testing::Test {
 protected:
  void TearDown() override { force_utf8_console_streams(); }
};

TEST_F(ConsoleEncoding, SwitchesBothStreamsAndIsIdempotent) {
  EXPECT_EQ(force_utf8_console_streams(), (Names{"stdout", "stderr"}));
  EXPECT_EQ(force_utf8_console_streams(), (Names{"stdout", "stderr"}));
  EXPECT_EQ(force_utf8_console_streams("no-such-policy"), Names{});
}

TEST_F(ConsoleEncoding, PoliciesForUnencodableCharacters) {
  struct Case {
    const char* policy;
    std::optional<std::string> from_surrogate;  // U+D800 between a and b
    std::optional<std::string> from_bad_byte;   // byte FF between a and b
  };
  const std::array cases{
      Case{"replace", "a?b", "a?b"},
      Case{"ignore", "ab", "ab"},
      Case{"backslashreplace", "a\\ud800b", "a\\xffb"},
      Case{"strict", std::nullopt, std::nullopt},
  };
  const std::u32string surrogate{U'a', static_cast<char32_t>(0xD800), U'b'};
  for (const auto& c : cases) {
    ASSERT_EQ(force_utf8_console_streams(c.policy).size(), 2u);
    for (auto stream : {ConsoleStream::out, ConsoleStream::err}) {
      EXPECT_EQ(console_encode(stream, std::u32string_view(surrogate)), c.from_surrogate) << c.policy;
      EXPECT_EQ(console_encode(stream, std::string_view("a\xff" "b")), c.from_bad_byte) << c.policy;
      // Text that UTF-8 can hold passes unchanged under every policy.
      EXPECT_EQ(console_encode(stream, std::string_view("12:00 \xE2\x94\x82 caf\xC3\xA9")),
                "12:00 \xE2\x94\x82 caf\xC3\xA9");
    }
  }
}

// One stand-in per character UTF-8 cannot hold: an encoded surrogate counts
// as the one code point it spells, as in the code-point overload; other
// ill-formed bytes give one per maximal ill-formed subpart, as base/utf does.
TEST_F(ConsoleEncoding, ReplacesEachIllFormedSequenceOnce) {
  struct Case {
    const char* name;
    std::string_view utf8;
    std::string replaced;
  };
  const std::array cases{
      Case{"high surrogate", "a\xED\xA0\x80" "b", "a?b"},
      Case{"low surrogate", "a\xED\xBF\xBF" "b", "a?b"},
      Case{"surrogate pair as two", "\xED\xA0\xBD\xED\xB8\x80", "??"},
      Case{"truncated three-byte", "a\xE2\x94" "b", "a?b"},
      Case{"truncated four-byte", "a\xF0\x9F\x98" "b", "a?b"},
      Case{"truncated at the end", "a\xE2\x94", "a?"},
      Case{"lead byte alone", "a\xE2" "b", "a?b"},
      Case{"stray continuation bytes", "a\x80\xBF" "b", "a??b"},
      Case{"overlong two-byte", "a\xC0\xAF" "b", "a??b"},
      Case{"overlong three-byte", "a\xE0\x80\xAF" "b", "a???b"},
      Case{"above U+10FFFF", "a\xF4\x90\x80\x80" "b", "a????b"},
      Case{"surrogate lead without continuation", "a\xED" "b", "a?b"},
  };
  force_utf8_console_streams();
  for (const auto& c : cases) EXPECT_EQ(console_encode(ConsoleStream::err, c.utf8), c.replaced) << c.name;
}

TEST(ConsoleEncodingDeathTest, MissingStandardOutputIsSkipped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::close(STDOUT_FILENO);
        bool only_stderr = force_utf8_console_streams() == Names{"stderr"};
        ::_exit(only_stderr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ConsoleEncodingDeathTest, LineReachesTheParentAsUtf8WithReplacement) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        force_utf8_console_streams();
        write_console(ConsoleStream::err, "engine \xE2\x94\x82 \xC3\xA9t\xC3\xA9 \xED\xA0\x80!\n");
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "engine \xE2\x94\x82 \xC3\xA9t\xC3\xA9 \\?!");
}

}  // namespace
}  // namespace corvane
