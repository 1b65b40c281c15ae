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

}  // namespace
}  // namespace app::test
