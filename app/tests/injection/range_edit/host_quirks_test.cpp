// The fake host's write quirks the range edit tests rely on, through the
// real datasource and text automation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/tests/injection/range_edit/range_edit_rig.h"

namespace app::test {
namespace {

struct QuirkRow {
  const char* name;
  std::function<void(FakeUiAutomationHost&)> quirk;
  Text textAfter;
  std::int64_t caretAfter;
  Text readAfter;
};

TEST(FakeHostWriteQuirks, ReplacementsTheHostIgnoresParksOrReadsLate) {
  const Text text = U"ab cd\n\nef";
  const std::vector<QuirkRow> rows = {
      {"plain", [](FakeUiAutomationHost&) {}, U"XYZ cd\n\nef", 3, U"XYZ cd\n\nef"},
      {"silently ignored", [](FakeUiAutomationHost& host) { host.replaceSilentlyIgnored = true; }, text, 2, text},
      {"caret at the next block",
       [](FakeUiAutomationHost& host) { host.caretAfterReplace = FakeUiAutomationHost::CaretPark::nextBlock; },
       U"XYZ cd\n\nef", 8, U"XYZ cd\n\nef"},
      {"reads one write behind", [](FakeUiAutomationHost& host) { host.readsOneWriteBehind = true; }, U"XYZ cd\n\nef",
       3, text},
  };
  for (const QuirkRow& row : rows) {
    RangeEditRig rig(text);
    row.quirk(rig.host);
    ASSERT_TRUE(runNow(rig.automation.setSelection(0, 2)()).ok()) << row.name;
    EXPECT_TRUE(runNow(rig.automation.replaceSelection(U"XYZ")()).ok()) << row.name;
    EXPECT_EQ(rig.field.text(), row.textAfter) << row.name;
    EXPECT_EQ(rig.field.caret(), row.caretAfter) << row.name;
    const auto read = runNow(rig.automation.getFocusedTextInfo()());
    ASSERT_TRUE(read.ok() && read.value().has_value()) << row.name;
    EXPECT_EQ((*read.value())->text, row.readAfter) << row.name;
  }
}

TEST(FakeHostSelectionQuirks, SnapsClaimsAndLateBrowserSelections) {
  {
    RangeEditRig rig(U"one two three");
    rig.host.selectionSnaps = true;
    const auto refused = runNow(rig.automation.setSelection(4, 7)());
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(toUtf8(refused.failure().message()).find("block-boundary snap: "), std::string::npos);
    EXPECT_TRUE(runNow(rig.automation.setSelection(4, 4)()).ok());
  }
  {
    RangeEditRig rig(U"one two three");
    rig.host.selectionClaimedOnly = true;
    EXPECT_TRUE(runNow(rig.automation.setSelection(4, 7)()).ok());
    EXPECT_EQ(rig.field.selectionStart(), rig.field.selectionEnd());
  }
  for (const auto surface : {FakeUiAutomationHost::Surface::browser, FakeUiAutomationHost::Surface::textPattern}) {
    RangeEditRig rig(U"one two three", surface);
    rig.host.browserSelectionLate = 4;
    EXPECT_TRUE(runNow(rig.automation.setSelection(4, 7)()).ok());
    const std::int64_t late = surface == FakeUiAutomationHost::Surface::browser ? 4 : 0;
    EXPECT_EQ(rig.field.selectionStart(), 4 + late);
    EXPECT_EQ(rig.field.selectionEnd(), 7 + late);
  }
}

}  // namespace
}  // namespace app::test
