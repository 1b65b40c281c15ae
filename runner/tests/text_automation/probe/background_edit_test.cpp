// The background-edit rehearsal over the scripted tree, with keys that act
// on the fake field and the fake clipboard: where the caret goes, what the
// map reports on each path, and the user's clipboard kept.
#include "runner/text_automation/probe/background_edit.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

const ChannelValue& at(const ChannelMap& map, const char* key) {
  static const ChannelValue missing("<missing>");
  const ChannelValue* value = map.find(key);
  return value ? *value : missing;
}

struct CaretRow {
  const char* name;
  int old_start;  // -1: none measured
  int p;
  int q;
  int delta;
  int length_after_paste;
  const char* reason;
  int desired;
};

class DesiredCaretTest : public ::testing::TestWithParam<CaretRow> {};

TEST_P(DesiredCaretTest, FollowsTheTextAroundIt) {
  const CaretRow& row = GetParam();
  EXPECT_STREQ(CaretReasonFor(row.old_start, row.p, row.q), row.reason);
  EXPECT_EQ(DesiredCaret(row.old_start, row.p, row.q, row.delta, row.length_after_paste), row.desired);
}

// "abc def ghi", def [4, 7) replaced by XYZW (delta 1, 12 characters after).
INSTANTIATE_TEST_SUITE_P(
    Rows, DesiredCaretTest,
    ::testing::Values(CaretRow{"AtTheEnd", 11, 4, 7, 1, 12, "after_target", 12},
                      CaretRow{"InsideTheTarget", 5, 4, 7, 1, 12, "inside_target_clamped_to_end", 8},
                      CaretRow{"BeforeTheTarget", 2, 4, 7, 1, 12, "before_target", 2},
                      CaretRow{"AtTheTargetStart", 4, 4, 7, 1, 12, "before_target", 4},
                      CaretRow{"AtTheTargetEnd", 7, 4, 7, 1, 12, "after_target", 8},
                      CaretRow{"NoneMeasured", -1, 4, 7, 1, 12, "no_old_selection", 8},
                      // An empty replacement deletes the target.
                      CaretRow{"Deleted", 11, 4, 7, -3, 8, "after_target", 8},
                      // The field held fewer characters than were pasted.
                      CaretRow{"HeldToTheLengthAfter", 11, 4, 7, 1, 10, "after_target", 10},
                      CaretRow{"LengthAfterUnknown", 11, 4, 7, 1, -1, "after_target", 12},
                      CaretRow{"NeverNegative", -1, 0, 3, -5, -1, "no_old_selection", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// "abc def ghi" in a field the keys type into.
struct EditedField {
  explicit EditedField(std::string text = "abc def ghi") {
    field = fixture.addFocusedField(std::move(text)).element;
    fixture.keys.typeInto(field);
  }
  ChannelMap run(const std::string& target, const std::string& replacement) {
    return RunBackgroundEditSimulation(fixture.context, field, target, replacement, "manual");
  }
  AutomationFixture fixture;
  Element field;
};

struct RunRow {
  const char* name;
  int caret;
  const char* reason;
  int desired;
};

class SimulationRunTest : public ::testing::TestWithParam<RunRow> {};

TEST_P(SimulationRunTest, ReplacesTheTargetAndPutsTheCaretBack) {
  const RunRow& row = GetParam();
  EditedField edited;
  edited.fixture.accessibility.setCaret(edited.field, row.caret);
  const ChannelMap result = edited.run("def", "XYZW");
  EXPECT_EQ(edited.fixture.accessibility.textOf(edited.field), "abc XYZW ghi");
  EXPECT_EQ(at(result, "targetStart"), ChannelValue(4));
  EXPECT_EQ(at(result, "targetEnd"), ChannelValue(7));
  EXPECT_EQ(at(result, "predictedDelta"), ChannelValue(1));
  EXPECT_EQ(at(result, "delta"), ChannelValue(1));
  EXPECT_EQ(at(result, "insertedLen"), ChannelValue(4));
  EXPECT_EQ(at(result, "caretReason"), ChannelValue(row.reason));
  EXPECT_EQ(at(result, "desiredCaret"), ChannelValue(row.desired));
  EXPECT_EQ(at(result, "oldSelStart"), ChannelValue(row.caret));
  EXPECT_EQ(at(result, "actualSelStart"), ChannelValue(row.desired));
  EXPECT_EQ(at(result, "caretLanded"), ChannelValue(true));
  EXPECT_EQ(at(result, "lengthMatches"), ChannelValue(true));
  EXPECT_EQ(at(result, "normalized"), ChannelValue(false));
  EXPECT_EQ(at(result, "restoreAttempts"), ChannelValue(1));
  EXPECT_EQ(at(result, "ok"), ChannelValue(true)) << describe(ChannelValue(result));
  EXPECT_EQ(result.find("error"), nullptr);
  EXPECT_EQ(edited.fixture.keys.presses(), (std::vector<std::string>{"ctrl+0x56"}));
}

INSTANTIATE_TEST_SUITE_P(Carets, SimulationRunTest,
                         ::testing::Values(RunRow{"AtTheEnd", 11, "after_target", 12},
                                           RunRow{"InsideTheTarget", 5, "inside_target_clamped_to_end", 8},
                                           RunRow{"BeforeTheTarget", 2, "before_target", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackgroundEditTest, TheUsersClipboardIsPutBackAfterThePaste) {
  EditedField edited;
  const ClipboardSnapshot users{{{"text/plain;charset=utf-8", {'m', 'i', 'n', 'e'}}, {"text/html", {'<', 'b', '>'}}}};
  edited.fixture.clipboard.setFormats(users);
  const ChannelMap result = edited.run("def", "XYZW");
  EXPECT_EQ(edited.fixture.accessibility.textOf(edited.field), "abc XYZW ghi");
  EXPECT_EQ(edited.fixture.clipboard.contents(), users);
  EXPECT_EQ(at(result, "ok"), ChannelValue(true));
}

TEST(BackgroundEditTest, ATargetFoundNowhereTouchesNeitherClipboardNorKeys) {
  EditedField edited;
  const ChannelMap result = edited.run("zebra", "XYZW");
  EXPECT_EQ(at(result, "resolvedTarget"), ChannelValue(false));
  EXPECT_EQ(at(result, "ok"), ChannelValue(false));
  EXPECT_EQ(at(result, "error"),
            ChannelValue("target not present in focused element or any descendant (it may have already been replaced "
                         "— re-check the target text)"));
  EXPECT_EQ(at(result, "searchedCount"), ChannelValue(1));
  EXPECT_TRUE(edited.fixture.clipboard.callNames().empty());
  EXPECT_TRUE(edited.fixture.keys.events().empty());
  EXPECT_EQ(result.find("targetStart"), nullptr);
}

TEST(BackgroundEditTest, AClipboardThatCannotBeSetSendsNoKeys) {
  EditedField edited;
  edited.fixture.clipboard.failCalls("setText");
  const ChannelMap result = edited.run("def", "XYZW");
  EXPECT_EQ(at(result, "clipboardOk"), ChannelValue(false));
  EXPECT_EQ(at(result, "ok"), ChannelValue(false));
  EXPECT_EQ(at(result, "error"), ChannelValue("SetClipboard failed"));
  EXPECT_TRUE(edited.fixture.keys.events().empty());
  EXPECT_EQ(result.find("pasteSent"), nullptr);
}

TEST(BackgroundEditTest, ATargetInAChildIsEditedThere) {
  AutomationFixture fixture;
  FakeElementSpec panel;
  panel.role = Role::Panel;
  panel.interfaces = {};
  const Element focused = fixture.addFocusedField("", panel).element;
  FakeElementSpec entry;
  entry.role = Role::Entry;
  entry.text = "abc def ghi";
  entry.states.editable = true;
  const Element child = fixture.accessibility.add(focused, entry);
  fixture.accessibility.setCaret(child, 0);
  fixture.keys.typeInto(child);
  const ChannelMap result = RunBackgroundEditSimulation(fixture.context, focused, "ghi", "", "tab");
  EXPECT_EQ(at(result, "trigger"), ChannelValue("tab"));
  EXPECT_EQ(at(result, "resolvedDepth"), ChannelValue(1));
  EXPECT_EQ(at(result, "controlTypeName"), ChannelValue("Edit"));
  EXPECT_EQ(at(result, "predictedDelta"), ChannelValue(-3));
  EXPECT_EQ(fixture.accessibility.textOf(child), "abc def ");
  EXPECT_EQ(at(result, "ok"), ChannelValue(true)) << describe(ChannelValue(result));
}

TEST(BackgroundEditTest, AFieldThatDropsThePasteIsReportedWithoutAnError) {
  EditedField edited;
  edited.fixture.accessibility.setCaret(edited.field, 11);
  edited.fixture.keys.ignoreKeys();
  const ChannelMap result = edited.run("def", "XYZW");
  EXPECT_EQ(at(result, "lenAfterPaste"), ChannelValue(11));
  EXPECT_EQ(at(result, "delta"), ChannelValue(0));
  EXPECT_EQ(at(result, "normalized"), ChannelValue(true));
  EXPECT_EQ(at(result, "lengthMatches"), ChannelValue(false));
  EXPECT_EQ(at(result, "desiredCaret"), ChannelValue(11));
  EXPECT_EQ(result.find("error"), nullptr);
}

TEST(BackgroundEditTest, NoElementOrNoTarget) {
  AutomationFixture fixture;
  EXPECT_EQ(at(RunBackgroundEditSimulation(fixture.context, {}, "a", "b", "manual"), "error"),
            ChannelValue("no focused element"));
  const Element field = fixture.addFocusedField("abc").element;
  const ChannelMap empty = RunBackgroundEditSimulation(fixture.context, field, "", "b", "manual");
  EXPECT_EQ(at(empty, "error"), ChannelValue("target is empty"));
  EXPECT_EQ(at(empty, "replacementLength"), ChannelValue(1));
}

}  // namespace
}  // namespace runner::text_automation
