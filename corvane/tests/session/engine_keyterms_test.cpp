// The recognition client's biasing lists through the engine: the registry's
// voice commands and the app's macro triggers, for every client built and
// for the running one when the triggers change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/session/engine_keyterms.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::read_until;
using test::send_json;

std::size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(EngineKeyterms, MacroTriggersAreCleanedAndPushedOnlyWhenTheyChange) {
  EngineHarness h;
  test::SttScript& stt = *h.stt_script;
  // The construction's client: the voice commands, no triggers yet.
  ASSERT_EQ(stt.voice_command_pushes.size(), 1U);
  EXPECT_FALSE(stt.voice_command_pushes[0].empty());
  EXPECT_EQ(stt.keyterm_pushes, (std::vector<std::vector<std::string>>{{}}));

  ASSERT_TRUE(h.start());
  test::WsTestClient& client = h.connect();
  base::log::Capture capture;
  const Json phrases = Json::array({" Insert Normal Exam ", "", "   ", "insert normal exam"});
  const std::vector<std::string> cleaned = {"Insert Normal Exam", "insert normal exam"};
  for (const char* id : {"c1", "c2"}) {
    ASSERT_TRUE(send_json(client, command("commands.configure", id, Json{{"phrases", phrases}})));
    ASSERT_TRUE(read_until(client, "commands.configure.response", std::string(id)).back().is_object());
  }
  // The second, equal list pushed nothing and logged nothing.
  ASSERT_EQ(stt.keyterm_pushes.size(), 2U);
  EXPECT_EQ(stt.keyterm_pushes.back(), cleaned);
  EXPECT_EQ(stt.voice_command_pushes.back(), stt.voice_command_pushes.front());
  EXPECT_EQ(count_of(capture.messages("corvane.engine"), "Keyterms rebuilt with 2 macro audio trigger(s)"), 1U);

  // A session's fresh client gets both lists when it is built.
  ASSERT_TRUE(send_json(client, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(client, "session.start.response", std::string("r1")).back().is_object());
  ASSERT_EQ(stt.clients_built, 2);
  EXPECT_EQ(stt.keyterm_pushes.back(), cleaned);
  EXPECT_EQ(stt.voice_command_pushes.back(), stt.voice_command_pushes.front());
}

TEST(EngineKeyterms, CleaningKeepsOrderAndDuplicates) {
  EXPECT_EQ(cleaned_macro_phrases({"  a b ", "\t", "", "A B", "a b"}), (std::vector<std::string>{"a b", "A B", "a b"}));
  EXPECT_TRUE(cleaned_macro_phrases({}).empty());
}

}  // namespace
}  // namespace corvane
