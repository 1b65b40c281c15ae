// The developer screen's placeholder buttons reach the one placeholder
// service: what they insert is tracked, next and fill move its current
// placeholder, and the screen follows its changes until it lets go.
#include "app/placeholders/test_screen_placeholders.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/placeholders/placeholder_service_rig.h"

namespace app::test {
namespace {

struct TestScreenPlaceholdersTest : ServiceRig {
  ServiceTestScreenPlaceholders buttons{service};
};

TEST_F(TestScreenPlaceholdersTest, TheButtonsDriveTheServiceAndTheScreenFollowsItsMacro) {
  field.reset(U"", 0);
  std::vector<std::optional<PlaceholderSession>> seen;
  std::shared_ptr<void> following =
      buttons.trackedMacroChanges([&seen](std::optional<PlaceholderSession> macro) { seen.push_back(macro); });
  const Outcome<std::int64_t> inserted = finish(buttons.insertMacro(U"{{a}} and {{b}}"));
  ASSERT_TRUE(inserted.ok());
  EXPECT_EQ(inserted.value(), 2);
  ASSERT_TRUE(finish(buttons.next()).ok());
  EXPECT_EQ(selected(), "{{b}}");
  ASSERT_TRUE(finish(buttons.previous()).ok());
  EXPECT_EQ(selected(), "{{a}}");
  ASSERT_TRUE(finish(buttons.runFillEdit()).ok());
  EXPECT_EQ(field.utf8(), "Test Value and {{b}}");
  ASSERT_FALSE(seen.empty());
  ASSERT_TRUE(seen.back().has_value());
  EXPECT_TRUE((*(*seen.back())->placeholders[0])->filled);
  // Closed: later changes reach the screen no more.
  const std::size_t before = seen.size();
  following.reset();
  ASSERT_TRUE(finish(buttons.clearMacro()).ok());
  EXPECT_EQ(seen.size(), before);
  EXPECT_FALSE(service.trackedMacro().has_value());
}

// An empty macro text types nothing and tracks nothing.
TEST_F(TestScreenPlaceholdersTest, AnEmptyMacroIsAbandonedAtOnce) {
  field.reset(U"Note", 4);
  const Outcome<std::int64_t> inserted = finish(buttons.insertMacro(Text()));
  ASSERT_TRUE(inserted.ok());
  EXPECT_EQ(inserted.value(), 0);
  EXPECT_FALSE(service.trackedMacro().has_value());
  EXPECT_FALSE(service.tabInterceptActive());
}

}  // namespace
}  // namespace app::test
