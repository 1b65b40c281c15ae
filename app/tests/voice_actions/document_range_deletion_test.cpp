#include "app/voice_actions/text/document_range_deletion.h"

#include <gtest/gtest.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

using Host = FakeUiAutomationHost;

struct DeletionRig {
  explicit DeletionRig(Text text) : field(std::move(text)) {}

  Outcome<Unit> remove(std::int64_t start, std::int64_t end, std::optional<Text> expected) {
    return runTask(deletion.deleteDocumentRange(start, end, std::move(expected)));
  }
  // A key press the field answers and ignores.
  void ignoreKeyPress() { host.fail("simulateKeyPress", Host::Fault{.reply = uiruntime::ChannelValue(true)}); }

  FakeField field;
  Host host{field};
  std::shared_ptr<LocalTextDatasource> local = std::make_shared<LocalTextDatasource>(host.invoke());
  RecordedLogging logs;
  TextAutomation automation{[this] { return std::static_pointer_cast<TextDatasource>(local); }, logs.service};
  DocumentRangeDeletion deletion{automation, logs.service};
};

TEST(DocumentRangeDeletionTest, BackspaceTakesTheSpan) {
  DeletionRig rig(U"One. Two three.");
  const auto result = rig.remove(4, 15, Text{U" Two three."});
  ASSERT_TRUE(result.ok()) << toUtf8(result.failure().message());
  EXPECT_EQ(rig.field.text(), U"One.");
  EXPECT_TRUE(rig.host.callsOf("replaceSelection").empty());
}

TEST(DocumentRangeDeletionTest, IgnoredBackspaceThenReplaceThenDelete) {
  DeletionRig rig(U"One. Two three.");
  rig.ignoreKeyPress();
  rig.host.replaceSilentlyIgnored = true;
  // The Delete key is honoured.
  rig.host.fail("simulateKeyPress", Host::Fault{.reply = uiruntime::ChannelValue(true),
                                                .after = [](FakeField& f) { f.typeAtCaret(Text()); }});
  const auto result = rig.remove(4, 15, std::nullopt);
  ASSERT_TRUE(result.ok()) << toUtf8(result.failure().message());
  EXPECT_EQ(rig.field.text(), U"One.");
  EXPECT_EQ(rig.host.callsOf("simulateKeyPress").size(), 2u);
  EXPECT_EQ(rig.host.callsOf("replaceSelection").size(), 1u);
}

// Nothing takes the text away: the selection is collapsed and the deletion
// is a failure, not the collapse's success.
TEST(DocumentRangeDeletionTest, ADeletionThatLeavesTheTextFails) {
  DeletionRig rig(U"One. Two three.");
  rig.ignoreKeyPress();
  rig.ignoreKeyPress();
  rig.host.replaceSilentlyIgnored = true;
  const auto result = rig.remove(4, 15, std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure().message(), U"Deletion left the text in place");
  EXPECT_EQ(rig.field.text(), U"One. Two three.");
  EXPECT_EQ(rig.field.selectionStart(), rig.field.selectionEnd());
}

// A read that gives nothing after the Backspace is the empty read, as in
// the selection's deletion: nothing is selected, so the Backspace did it.
TEST(DocumentRangeDeletionTest, AFailedReadAfterwardsCountsAsTheEmptyRead) {
  DeletionRig rig(U"One. Two three.");
  rig.ignoreKeyPress();
  rig.host.platformError("getFocusedTextInfo", "READ_FAILED");
  rig.host.platformError("getFocusedTextInfo", "READ_FAILED");
  const auto result = rig.remove(4, 15, std::nullopt);
  ASSERT_TRUE(result.ok()) << toUtf8(result.failure().message());
  EXPECT_TRUE(rig.host.callsOf("replaceSelection").empty());
  EXPECT_EQ(rig.host.callsOf("simulateKeyPress").size(), 1u);
}

TEST(DocumentRangeDeletionTest, AFailedSelectionEndsIt) {
  DeletionRig rig(U"One. Two three.");
  rig.host.selectionSnaps = true;
  EXPECT_FALSE(rig.remove(4, 15, std::nullopt).ok());
  EXPECT_TRUE(rig.host.callsOf("simulateKeyPress").empty());
  EXPECT_EQ(rig.field.text(), U"One. Two three.");
}

TEST(DocumentRangeDeletionTest, BrowserAnchoredBackspaceThatLeavesTheSelectionRefusesToFallThrough) {
  DeletionRig rig(U"One. Two three.");
  rig.host.surface = Host::Surface::browser;
  rig.ignoreKeyPress();
  const auto result = rig.remove(4, 15, Text{U" Two three."});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure().message(), U"Anchored Backspace left selection intact");
  EXPECT_TRUE(rig.host.callsOf("replaceSelection").empty());
  EXPECT_TRUE(rig.host.callsOf("setSelection").empty());
}

TEST(DocumentRangeDeletionTest, BrowserAnchorNotFoundFallsThroughToOffsets) {
  DeletionRig rig(U"One. Two three.");
  rig.host.surface = Host::Surface::browser;
  const auto result = rig.remove(4, 15, Text{U"not there"});
  EXPECT_EQ(rig.host.callsOf("setSelectionByText").size(), 1u);
  EXPECT_EQ(rig.host.callsOf("setSelection").size(), 1u);
  bool located = false;
  for (const auto& record : rig.logs.records()) located |= record.message.find("could not locate") != std::string::npos;
  EXPECT_TRUE(located);
  (void)result;
}

TEST(DocumentRangeDeletionTest, AnchorOfLineBreaksOnlyIsSkipped) {
  DeletionRig rig(U"One.\n\nTwo");
  rig.host.surface = Host::Surface::browser;
  const auto result = rig.remove(4, 6, Text{U"\n\uFEFF\n"});
  EXPECT_TRUE(rig.host.callsOf("setSelectionByText").empty());
  EXPECT_EQ(rig.host.callsOf("setSelection").size(), 1u);
  (void)result;
}

}  // namespace
}  // namespace app::test
