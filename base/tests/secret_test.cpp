/*
 * Checks that a secret compares by its whole value, leaves its source empty when moved from, and
 * can be neither streamed nor formatted with fmt. The printing ban is settled by static
 * assertions, so breaking it stops the build instead of failing a test.
 */
#include "base/secret.h"

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace base {
namespace {

// A secret has no way to print itself.
template <class T>
concept Streamable = requires(std::ostream& os, const T& value) { os << value; };
static_assert(!Streamable<Secret>);
static_assert(!fmt::is_formattable<Secret>::value);

TEST(SecretTest, MatchesOnlyTheExactValue) {
  const Secret secret("tok-\x01\xff-123");
  struct Case {
    std::string candidate;
    bool matches;
  };
  // The near misses are a changed last byte, one byte short, one byte long and empty. The hyphen
  // after `\xff` ends the hex escape; a hex digit there would be read into it.
  const Case cases[] = {
      {"tok-\x01\xff-123", true}, {"tok-\x01\xff-124", false}, {"tok-\x01\xff-12", false},
      {"tok-\x01\xff-1234", false}, {"", false},
  };
  // A failure prints the candidate's length, not its bytes.
  for (const Case& c : cases) EXPECT_EQ(secret.matches(c.candidate), c.matches) << c.candidate.size();
}

TEST(SecretTest, EmptySecretMatchesOnlyEmpty) {
  EXPECT_TRUE(Secret().matches(""));
  EXPECT_FALSE(Secret().matches("x"));
}

TEST(SecretTest, MovingLeavesNothingBehind) {
  Secret a("a-long-token-value-that-does-not-fit-inline");
  Secret b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the wipe is the point
  EXPECT_EQ(b.reveal(), "a-long-token-value-that-does-not-fit-inline");
  Secret c;
  c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(c.matches("a-long-token-value-that-does-not-fit-inline"));
}

TEST(SecretTest, ConstantTimeEqualComparesWholeValues) {
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "abcd"));
}

}  // namespace
}  // namespace base
