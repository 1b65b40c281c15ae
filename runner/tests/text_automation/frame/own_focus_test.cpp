// The focus search in this program's own window: its own reader's path,
// checked over the bus, in place of a walk of its tree.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/reads/own_focus.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

std::int32_t caretOf(const MethodResult& result) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* caret = map != nullptr ? map->find("caretPosition") : nullptr;
  const std::int32_t* value = caret != nullptr ? caret->get<std::int32_t>() : nullptr;
  return value != nullptr ? *value : -1;
}

const ChannelMap kWindow{{"windowBeforeChars", std::int32_t{100}}, {"windowAfterChars", std::int32_t{100}}};

// The module reads the focused field once a second for minutes after a
// dictation, also while the program's own window is in front: there its
// focus comes from its own reader (its path checked on the bus), and the
// bus walk of its tree, a call and a wake-up of the program's own GUI
// thread per element, is made only when that path no longer leads to a
// focused element.
TEST(FocusedReads, TheProgramsOwnWindowIsReadWithoutWalkingItsTree) {
  const int self = static_cast<int>(::getpid());
  struct Case {
    const char* name;
    int pid;
    OwnFocus own;
    bool found;
    bool walked;
    int asked;
  };
  const Case cases[] = {
      {"the focused field's path", self, OwnFocus{true, {0, 0}}, true, false, 1},
      {"nothing focused", self, OwnFocus{true, {}}, false, false, 1},
      {"a path the tree has left", self, OwnFocus{true, {0, 3}}, true, true, 1},
      {"the reader not answering in time", self, OwnFocus{}, true, true, 1},
      {"another program's window", 4242, OwnFocus{true, {}}, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomationFixture fixture;
    int asked = 0;
    fixture.context.own_focus = [&] {
      ++asked;
      return c.own;
    };
    const auto field = fixture.addFocusedField("own words", {}, c.pid);
    fixture.accessibility.failCalls("matchFocused");
    fixture.accessibility.setCaret(field.element, 3);
    // Some of the window's tree besides the field.
    FakeElementSpec pane_spec;
    pane_spec.role = Role::Panel;
    const Element pane = fixture.accessibility.add(field.application, pane_spec);
    FakeElementSpec button;
    button.role = Role::PushButton;
    button.name = "Button";
    for (int i = 0; i < 5; ++i) fixture.accessibility.add(pane, button);
    fixture.accessibility.clearCalls();
    const MethodResult result = fixture.call("getFocusedTextInfo", kWindow);
    if (c.found) {
      EXPECT_EQ(caretOf(result), 3) << describe(result);
    } else {
      EXPECT_EQ(result, MethodResult::success());
    }
    const std::vector<std::string> names = fixture.accessibility.callNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "childCount") > 0, c.walked) << ::testing::PrintToString(names);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace runner::text_automation
