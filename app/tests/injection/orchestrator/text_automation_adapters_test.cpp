// The repository's adapters over the fake desktop host: each call reaches
// the host as the one method it names, with its arguments in their places,
// and the host's refusals come back in the shape each user expects.
#include "app/injection/orchestrator/text_automation_adapters.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app {
namespace {

using test::FakeField;
using test::FakeUiAutomationHost;
using test::runNow;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

ChannelValue i32(std::int32_t value) { return ChannelValue(value); }

struct TextAutomationAdaptersTest : ::testing::Test {
  FakeField field{U"one two"};
  FakeUiAutomationHost host{field};
  std::shared_ptr<LocalTextDatasource> local = std::make_shared<LocalTextDatasource>(host.invoke());
  test::RecordedLogging logs;
  TextAutomation automation{[this] { return std::static_pointer_cast<TextDatasource>(local); }, logs.service};
  TextAutomationVoiceField voice{automation};
  TextAutomationFieldSeam seam{automation};
};

TEST_F(TextAutomationAdaptersTest, EachCallReachesTheHostWithItsArguments) {
  struct Case {
    const char* name;
    std::function<void(TextAutomationAdaptersTest&)> act;
    std::string method;
    ChannelValue arguments;
  };
  const std::vector<Case> cases{
      {"seam key press keeps each modifier in its place",
       [](auto& t) { runNow(t.seam.simulateKeyPress(0x5A, true, false, true)); }, "simulateKeyPress",
       ChannelMap{{"vkCode", i32(0x5A)}, {"ctrl", true}, {"shift", false}, {"alt", true}}},
      {"seam batch", [](auto& t) { runNow(t.seam.simulateKeyPressBatch(8, 3, true, false)); }, "simulateKeyPressBatch",
       ChannelMap{{"vkCode", i32(8)}, {"ctrl", false}, {"shift", true}, {"alt", false}, {"count", i32(3)}}},
      {"seam caret window", [](auto& t) { runNow(t.seam.getFocusedTextInfo(600, 400)); }, "getFocusedTextInfo",
       ChannelMap{{"windowBeforeChars", i32(600)}, {"windowAfterChars", i32(400)}}},
      {"voice selection with its expected text",
       [](auto& t) { runNow(t.voice.setSelection(4, 7, Text(U"two"))); }, "setSelection",
       ChannelMap{{"start", i32(4)}, {"end", i32(7)}, {"expectedText", ChannelValue(std::string("two"))}}},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    c.act(*this);
    ASSERT_EQ(host.calls.size(), 1u) << c.name;
    EXPECT_EQ(host.calls[0].method, c.method) << c.name;
    EXPECT_EQ(host.calls[0].arguments, c.arguments) << c.name;
  }
}

TEST_F(TextAutomationAdaptersTest, WritesTypeIntoTheFieldAndReadsSeeIt) {
  field.placeCaret(7);
  ASSERT_TRUE(runNow(voice.insertText(U" three")).ok());
  ASSERT_TRUE(runNow(seam.moveCaretTo(3)).ok());
  ASSERT_TRUE(runNow(voice.setSelection(4, 7, std::nullopt)).ok());
  ASSERT_TRUE(runNow(voice.replaceSelection(U"2")).ok());
  EXPECT_EQ(field.utf8(), "one 2 three");
  const Outcome<std::optional<FocusedTextInfo>> read = runNow(voice.getFocusedTextInfo());
  ASSERT_TRUE(read.ok() && read.value());
  EXPECT_EQ(toUtf8((*read.value())->text), "one 2 three");
}

TEST_F(TextAutomationAdaptersTest, RefusalsComeBackAsEachUserExpects) {
  // The dictation side takes a failed read as no field.
  host.platformError("getFocusedTextInfo", "ELEMENT_NOT_AVAILABLE");
  EXPECT_FALSE(runNow(seam.getFocusedTextInfo(std::nullopt, std::nullopt)).has_value());
  host.surface = FakeUiAutomationHost::Surface::none;
  EXPECT_FALSE(runNow(seam.getFocusedTextInfo(std::nullopt, std::nullopt)).has_value());
  host.surface = FakeUiAutomationHost::Surface::textPattern;
  // An unconfirmed write keeps its own failure, so that nobody writes on.
  host.platformError("insertText", "TEXT_WRITE_UNVERIFIED");
  const Outcome<Unit> typed = runNow(voice.insertText(U"x"));
  ASSERT_FALSE(typed.ok());
  EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(&typed.failure()), nullptr);
  host.falseReply("insertText");
  const Outcome<Unit> refused = runNow(seam.insertText(U"x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(dynamic_cast<const TextWriteUnverifiedFailure*>(&refused.failure()), nullptr);
}

}  // namespace
}  // namespace app
