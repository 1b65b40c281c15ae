// The bridge with real Chromium (headless) on the test page of
// tests/support/meditech_page/, served on loopback with its origin allowed:
// the page says hello and reports focus, writes made without waiting land in
// order in the focused field (read back through DevTools), focus moves the
// control id, and closing the tab takes the link down.
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/support/meditech_app_side.h"
#include "runner/tests/support/meditech_page_server.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using runner::testing::InvokeInto;
using runner::testing::MeditechAppSide;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::waitUntil;

// Each test gets its own page server, browser and app side. SetUp starts the app side but not the
// browser, because the page needs a WebSocket port in its address and each test chooses that port.
class MeditechInChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing browser fails the test instead of skipping it, and the message names the script
    // that installs it.
    ASSERT_FALSE(QStandardPaths::findExecutable("chromium").isEmpty()) << "no chromium: scripts/install-deps.sh installs it";
    ASSERT_TRUE(page_.loaded());
    // The allowed origin has to be the page server's own, so the page must be loaded before the
    // app side starts. The port comes back from start, and zero or less counts as a failed start.
    ws_port_ = app_.start({page_.origin().toStdString()});
    ASSERT_GT(ws_port_, 0);
  }
  void TearDown() override {
    // Ended, with its helpers, before the server goes.
    chromium_.reset();
    app_.shutdown();
  }

  // The port goes into the page's address, which is how the page learns which server to dial. A
  // test can pass a port other than ws_port_ to point the page at a differently configured server.
  void openPage(int ws_port) {
    chromium_ = std::make_unique<runner::testing::ChromiumPage>("MEDITECH test page", QUrl(page_.address(ws_port)),
                                                                true);
  }

  runner::testing::MeditechPageServer page_{QStringLiteral(RUNNER_MEDITECH_PAGE)};
  std::unique_ptr<runner::testing::ChromiumPage> chromium_;
  MeditechAppSide app_;
  int ws_port_ = 0;
};

TEST_F(MeditechInChromium, WritesLandInOrderInTheFocusedFieldAndFocusMovesTheControl) {
  openPage(ws_port_);
  ASSERT_TRUE(app_.waitAppCall("onMeditechConnectionChanged",
                          ChannelMap{{"connected", true},
                                     {"extensionVersion", 1},
                                     {"extensionIdentity", R"({"browser":"Chromium","build":"test-page"})"}}))
      << chromium_->problem();
  ASSERT_TRUE(app_.waitAppCall("onMeditechFocusChanged",
                          ChannelMap{{"focused", true}, {"controlId", "note-a"}, {"reason", "user_input"}}));

  // Sized up front, so that the elements stay in place while the pending writes fill them.
  std::vector<std::optional<MethodResult>> answers(10);
  // Holds the tasks until the end of the test, since the loop starts ten writes without awaiting
  // one of them.
  std::vector<QCoro::Task<void>> writes;
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    const std::string word = "w" + std::to_string(i) + " ";
    // The insertion point is the length of the text written so far. Each word has three
    // characters, so the points run 0, 3, 6 up to 27 and the field ends with 30. A write landing
    // out of order would scramble the text compared below.
    writes.push_back(InvokeInto(app_.app_side, "meditechWrite",
                                ChannelValue(ChannelMap{{"controlId", "note-a"},
                                                        {"point", static_cast<std::int32_t>(expected.size())},
                                                        {"extent", 0},
                                                        {"text", word}}),
                                answers[i]));
    expected += word;
  }
  ASSERT_TRUE(waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }, 30s));
  for (const auto& answer : answers) EXPECT_EQ(answer, MethodResult::success(ChannelValue(true)));

  ASSERT_TRUE(chromium_->waitReady()) << chromium_->problem();
  // The field is read twice, once in the page itself and once through the bridge, so a wrong read
  // by the bridge cannot hide a wrong write.
  EXPECT_EQ(chromium_->evaluate("document.getElementById('note-a').value"), expected);
  EXPECT_EQ(app_.call("meditechRead", ChannelValue(ChannelMap{{"controlId", "note-a"}})),
            MethodResult::success(ChannelValue(expected)));

  chromium_->evaluate("document.getElementById('note-b').focus()");
  ASSERT_TRUE(app_.waitAppCall("onMeditechFocusChanged",
                          ChannelMap{{"focused", true}, {"controlId", "note-b"}, {"reason", "user_input"}}));
  EXPECT_EQ(app_.call("meditechGetCurrentControl", ChannelValue()), MethodResult::success(ChannelValue("note-b")));

  EXPECT_TRUE(chromium_->closeTab());
  EXPECT_TRUE(app_.waitAppCall("onMeditechConnectionChanged", ChannelMap{{"connected", false}, {"extensionVersion", 0}}));
}

// A page of another origin is refused at the upgrade and never asked.
TEST_F(MeditechInChromium, APageOfAnotherOriginIsRefused) {
  // Starts the app side a second time with an allowed origin that is not the page's, and sends the
  // page to that port.
  openPage(app_.start({"http://127.0.0.1:1"}));
  EXPECT_TRUE(waitUntil([&] { return app_.log.contains("handshake: upgrade refused"); }, 30s));
  // The refusal is awaited first. Asked earlier, these two checks would pass merely because the
  // page had not dialled yet.
  EXPECT_EQ(app_.call("meditechIsConnected", ChannelValue()), MethodResult::success(ChannelValue(false)));
  EXPECT_TRUE(app_.app_calls.empty());
}

}  // namespace
