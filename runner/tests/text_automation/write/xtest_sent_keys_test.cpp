#include "runner/text_automation/x11/xtest_sent_keys.h"

#include <gtest/gtest.h>

#include "runner/text_automation/x11/xtest_keyboard.h"

namespace runner::text_automation {
namespace {

TEST(XTestSentKeysTest, OwnEventsAreTakenBackOnceAndOthersAreTheUsers) {
  XTestSentKeys keys;
  const auto t0 = XTestSentKeys::Clock::time_point{} + std::chrono::hours(1);
  keys.noteSent(38, true, t0);
  keys.noteSent(38, false, t0);
  EXPECT_FALSE(keys.takeIfOwn(39, true, t0));   // another key: the user's
  EXPECT_TRUE(keys.takeIfOwn(38, false, t0));
  EXPECT_TRUE(keys.takeIfOwn(38, true, t0));
  EXPECT_FALSE(keys.takeIfOwn(38, true, t0));   // the user pressed it again
  keys.noteSent(40, true, t0);
  EXPECT_FALSE(keys.takeIfOwn(40, true, t0 + XTestSentKeys::kForgetAfter + std::chrono::milliseconds(1)));
  EXPECT_EQ(keys.pending(), 0U);
}

TEST(XTestSentKeysTest, CharactersMapToTheirKeysyms) {
  const std::pair<char32_t, std::uint32_t> cases[] = {
      {U'a', 0x61}, {U'?', 0x3F}, {U'\u00E9', 0xE9}, {U'\n', 0xFF0D}, {U'\r', 0xFF0D},
      {U'\t', 0xFF09}, {U'\u20AC', 0x010020AC}, {U'\U0001F600', 0x0101F600}, {U'\x01', 0}, {U'\x85', 0},
  };
  for (const auto& [c, keysym] : cases) EXPECT_EQ(keysymForCharacter(c), keysym) << static_cast<int>(c);
}

}  // namespace
}  // namespace runner::text_automation
