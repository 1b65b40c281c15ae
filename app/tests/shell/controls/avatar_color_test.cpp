#include "app/shell/controls/avatar_color.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(AvatarColorTest, TheHashIsUnseededFnv1a) {
  // Published FNV-1a 32-bit vectors: a seeded hash would not reproduce them,
  // so every process and every run gives the same colour.
  EXPECT_EQ(app::stableTextHash(""), 0x811c9dc5u);
  EXPECT_EQ(app::stableTextHash("a"), 0xe40c292cu);
  EXPECT_EQ(app::stableTextHash("foobar"), 0xbf9cf968u);
}

TEST(AvatarColorTest, EveryHashIndexesThePalette) {
  // The most negative 32-bit hash, as an unsigned value, and the largest.
  const auto mostNegative = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(app::avatarPaletteIndex(mostNegative), 2u);
  EXPECT_EQ(app::avatarPaletteIndex(0xffffffffu), 3u);
  EXPECT_EQ(app::avatarPaletteIndex(0u), 0u);
  EXPECT_EQ(app::avatarColorFor("JD"), app::avatarColorFor("JD"));
}

}  // namespace
