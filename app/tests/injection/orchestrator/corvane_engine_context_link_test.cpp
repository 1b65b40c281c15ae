// The caret report and the tail sync over the engine client, as the
// engine's UI link reads them.
#include "app/injection/orchestrator/corvane_engine_context_link.h"

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;

// Each test starts with a client already connected over a fake socket, so the test body only sends
// a request, answers it by hand and awaits the result.
struct CorvaneEngineContextLinkTest : ::testing::Test {
  void SetUp() override {
    // The connect task is started first and awaited last: the socket that openSocket opens is
    // taken from the factory after connect() has been called.
    auto connecting = client.connect();
    openSocket(sockets.last());
    ASSERT_TRUE(awaitTask(std::move(connecting))->ok());
  }
  base::Json lastSent() { return base::Json::parse(sockets.last().sent.back()); }
  // Echoes the request_id of the newest sent message, so call it after the request it answers and
  // before sending another. The tail supplies the remaining keys and the closing brace:
  // "success":true} completes {"type":"...","request_id":"...",
  void answer(const std::string& type, const std::string& tail) {
    receive(sockets.last(), R"({"type":")" + type + R"(","request_id":")" +
                                lastSent()["request_id"].get<std::string>() + R"(",)" + tail);
  }

  test::FakeEngineClock clock;
  test::FakeSocketFactory sockets;
  test::RecordedLogging logs;
  // Declared after the clock, sockets and logs it is built from, and before the link built on it;
  // members are constructed in this order and destroyed in reverse.
  CorvaneClient client{clock, sockets, logs.service};
  CorvaneEngineContextLink link{client};
};

TEST_F(CorvaneEngineContextLinkTest, TheCaretReportCarriesItsFourKeysAndTheEnginesAnswer) {
  auto sending = link.sendCaretContext({.textBefore = U"Heart rate 72, ",
                                        .textAfter = U"\u00e9",
                                        .fieldKey = U"atspi:1.42/text",
                                        .afterCommitId = U"c7"},
                                       2s);
  const base::Json sent = lastSent();
  EXPECT_EQ(sent["type"], "context.caret");
  EXPECT_EQ(sent["text_before"], "Heart rate 72, ");
  EXPECT_EQ(sent["text_after"], "\u00e9");
  EXPECT_EQ(sent["field_key"], "atspi:1.42/text");
  EXPECT_EQ(sent["after_commit_id"], "c7");
  answer("context.caret.response", R"("success":true})");
  EXPECT_TRUE(awaitTask(std::move(sending))->ok());

  // A second request on the same connection; its refusal must come back as a failure carrying the
  // engine's own error text.
  auto refused = link.sendCaretContext({}, 2s);
  answer("context.caret.response", R"("success":false,"error":"caret context is not supported"})");
  const auto failed = awaitTask(std::move(refused));
  ASSERT_FALSE(failed->ok());
  EXPECT_EQ(toUtf8(failed->failure().message()), "caret context is not supported");
}

TEST_F(CorvaneEngineContextLinkTest, TheTailSyncSendsTheTailAndGivesUpAtItsBound) {
  auto syncing = link.syncTail(U"Patient is stable. ", 4s);
  EXPECT_EQ(lastSent()["type"], "context.sync_tail");
  EXPECT_EQ(lastSent()["tail_text"], "Patient is stable. ");
  answer("context.sync_tail.response", R"("success":true})");
  EXPECT_TRUE(awaitTask(std::move(syncing))->ok());

  // A short bound from the caller ends the wait, not the client's own.
  auto unanswered = link.syncTail(U"x", 500ms);
  // One millisecond past the 500ms bound on the fake clock, with no answer given, so the request
  // ends as a timeout.
  clock.advance(501ms);
  const auto late = awaitTask(std::move(unanswered));
  ASSERT_FALSE(late->ok());
  EXPECT_EQ(toUtf8(late->failure().message()), "Engine request timed out");
}

}  // namespace
}  // namespace app
