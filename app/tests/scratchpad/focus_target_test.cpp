// Target identities of focused elements and the anchor decision.
#include "app/scratchpad/focus_target.h"

#include <gtest/gtest.h>

namespace app {
namespace {

FocusedSelectionInfo element(Text key, bool browser = false, std::optional<std::int64_t> window = std::nullopt) {
  FocusedSelectionInfoFields fields;
  fields.focusKey = std::move(key);
  fields.browserTextPattern = browser;
  fields.rootWindowHandle = window;
  fields.isTextField = true;
  fields.canReplaceSelection = true;
  return FocusedSelectionInfo(std::move(fields));
}

TEST(FocusTarget, KeysAndTheirItems) {
  EXPECT_EQ(focusKeyControlType(U"app|type:50030|class:|name:Note"), 50030);
  EXPECT_EQ(focusKeyControlType(U"type:50004"), 50004);
  EXPECT_EQ(focusKeyControlType(U"app|type:edit|class:x"), std::nullopt);
  EXPECT_EQ(focusKeyControlType(U"app|type:12x|class:x"), std::nullopt);
  EXPECT_EQ(focusKeyControlType(U"app|subtype:5|class:x"), std::nullopt);
  EXPECT_EQ(focusKeyControlType(U""), std::nullopt);
  EXPECT_EQ(focusKeyClassName(U"app|type:1|class: Edit |name:x"), U"Edit");
  EXPECT_EQ(focusKeyClassName(U"app|type:1"), U"");
  EXPECT_EQ(withoutNameItem(U"a|b|name:x|name:y"), U"a|b");
  EXPECT_EQ(withoutNameItem(U"a|b"), U"a|b");

  struct Row {
    const char* name;
    FocusedSelectionInfo element;
    Text key;
  };
  const Row rows[] = {
      {"browser field without its name", element(U"chrome|type:50004|class:input|name:Chief complaint", true),
       U"browser:chrome|type:50004|class:input"},
      {"window handle", element(U"gedit|type:50004|name:x", false, 4242), U"window:4242"},
      {"window handle 0 is none", element(U"gedit|type:50004|name:x", false, 0), U"element:gedit|type:50004"},
      {"meditech", element(U"meditech:field:17|name:x"), U"element:meditech"},
      {"element without items", element(U"plain"), U"element:plain"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(focusTargetKey(row.element), row.key);
  }
  // Two browser fields whose keys differ only in the name share one target.
  EXPECT_EQ(focusTargetKey(element(U"chrome|type:50004|class:input|name:A", true)),
            focusTargetKey(element(U"chrome|type:50004|class:input|name:B", true)));
  EXPECT_TRUE(isMeditechFocusKey(U"meditech:x"));
  EXPECT_FALSE(isMeditechFocusKey(U"app|meditech:x"));
}

TEST(FocusTarget, TheFirstEligibleFieldBecomesTheAnchor) {
  const FocusedSelectionInfo first = element(U"emr|type:50004|name:First", false, 1);
  const FocusedSelectionInfo second = element(U"emr|type:50004|name:Second", false, 2);
  const FocusTargetDecision anchored = decideFocusTarget(std::nullopt, first, false);
  EXPECT_EQ(anchored, (FocusTargetDecision{true, Text(U"window:1"), Text(U"emr|type:50004|name:First")}));
  EXPECT_FALSE(decideFocusTarget(anchored.anchor, second, false).hasTarget);
  EXPECT_EQ(decideFocusTarget(anchored.anchor, second, false).anchor, anchored.anchor);
  EXPECT_TRUE(decideFocusTarget(anchored.anchor, first, false).hasTarget);

  // With the pad open nothing is a target and the anchor stays.
  EXPECT_EQ(decideFocusTarget(std::nullopt, first, true), (FocusTargetDecision{false, std::nullopt, first->focusKey}));
  EXPECT_EQ(decideFocusTarget(std::nullopt, std::nullopt, false), (FocusTargetDecision{}));

  // A browser page itself is never a target; the same control type outside
  // a browser surface, or with a class, can be.
  const FocusedSelectionInfo page = element(U"chrome|type:50030|class:|name:Chart", true);
  EXPECT_FALSE(decideFocusTarget(std::nullopt, page, false).hasTarget);
  EXPECT_EQ(decideFocusTarget(std::nullopt, page, false).anchor, std::nullopt);
  EXPECT_TRUE(decideFocusTarget(std::nullopt, element(U"word|type:50030|class:|name:Doc"), false).hasTarget);
  EXPECT_TRUE(decideFocusTarget(std::nullopt, element(U"chrome|type:50030|class:editor", true), false).hasTarget);

  FocusedSelectionInfoFields readOnly = element(U"emr|type:50004").fields();
  readOnly.canReplaceSelection = false;
  EXPECT_FALSE(decideFocusTarget(std::nullopt, FocusedSelectionInfo(readOnly), false).hasTarget);
  EXPECT_FALSE(defaultFocusClassify(FocusedSelectionInfo(readOnly)));
  readOnly.win32Edit = true;
  EXPECT_TRUE(decideFocusTarget(std::nullopt, FocusedSelectionInfo(readOnly), false).hasTarget);
  EXPECT_TRUE(defaultFocusClassify(FocusedSelectionInfo(readOnly)));
  EXPECT_FALSE(defaultFocusClassify(std::nullopt));
}

}  // namespace
}  // namespace app
