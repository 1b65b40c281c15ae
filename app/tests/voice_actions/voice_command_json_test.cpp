#include "app/voice_actions/detection/voice_command_json.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace app::test {
namespace {

TEST(VoiceCommandJsonTest, ResultKeysInOrder) {
  const VoiceCommandDetection detection({.type = VoiceCommandResultType::action,
                                         .trigger = Text(U"select"),
                                         .action = VoiceCommandAction::selectRange,
                                         .parameters = VoiceCommandArgs({.start = Text(U"left"), .end = Text(U"knee")})});
  EXPECT_EQ(voiceCommandResultJson(detection).dump(),
            R"({"type":"action","commandName":"select","commandAction":"selectRange","replacementText":null,)"
            R"("commandArgs":{"text":null,"start":"left","end":"knee","preInsertionCaretPosition":null,)"
            R"("replacementText":null}})");
  EXPECT_EQ(voiceCommandResultJson(VoiceCommandDetection({.textBefore = U"plain"})).dump(),
            R"({"type":"none","commandName":null,"commandAction":null,"replacementText":null,"commandArgs":null})");
}

TEST(VoiceCommandJsonTest, RequestsReadBack) {
  const Outcome<VoiceCommandAction> known = voiceCommandActionNamed("deleteLastWord");
  ASSERT_TRUE(known.ok());
  EXPECT_EQ(known.value(), VoiceCommandAction::deleteLastWord);
  const Outcome<VoiceCommandAction> unknown = voiceCommandActionNamed("deleteEverything");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(toUtf8(unknown.failure().message()), "Unknown voice command action: \"deleteEverything\"");

  const auto args = voiceCommandArgsFromJson(base::parse_json(R"({"text":"  ","preInsertionCaretPosition":42})"));
  ASSERT_TRUE(args.ok());
  // A blank phrase stays as it came: the action succeeds doing nothing.
  EXPECT_EQ(args.value()->text, std::optional<Text>(U"  "));
  EXPECT_EQ(args.value()->start, std::nullopt);
  EXPECT_EQ(args.value()->preInsertionCaretPosition, 42);

  struct Row {
    const char* json;
    const char* refusal;
  };
  for (const Row& row : {Row{R"({"text":7})", "commandArgs.text must be a string"},
                         Row{R"({"preInsertionCaretPosition":"4"})", "commandArgs.preInsertionCaretPosition must be a number"},
                         Row{R"(["text"])", "commandArgs must be an object"}}) {
    const auto refused = voiceCommandArgsFromJson(base::parse_json(row.json));
    ASSERT_FALSE(refused.ok()) << row.json;
    EXPECT_EQ(toUtf8(refused.failure().message()), row.refusal);
  }
}

}  // namespace
}  // namespace app::test
