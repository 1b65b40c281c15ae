// The assistant as a user works it, end to end: the real program signed in
// against the development proxy (OVELIN_BACKEND_BASE_URL) in a D-Bus session
// and unlocked keyring of the test's own, on the test desktop (its
// accessibility bus and window manager); every button is found by its name
// in the program's accessibility tree and pressed, and the question typed,
// by XTest.
//
// The top bar's "Assistant" opens the panel and a question is sent. The
// proxy's stand-in streams its reply, held before its last text piece
// until the test has the half-written reply on the screen, then let go: the
// reply grows piece by piece (both pictures kept as artefacts) and ends as
// the stand-in wrote it, stored whole. The chat takes the server's title,
// and after a restart the chat history lists it and opens it again. "Log
// out" on the account page shows the sign-in page, the proxy takes
// "LOGOUT" {"reason": "user_initiated"}, and no stored chat
// ("assistant_messages_" key) stays in the preferences file. With the
// proxy refusing the chat list (per-path faults), the history shows its
// failure and asks for the list only once; with a chat's messages refused,
// the chat shows its failure and "Retry" recovers once the proxy answers.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/signed_in_program_on_x.h"
#include "runner/tests/integration/window_pictures.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/keysym.h>

namespace runner::testing {
namespace {

constexpr char kQuestion[] = "What is the starting dose of metformin?";
constexpr char kMessagesKey[] = "assistant_messages_";

class AssistantOnX : public SignedInProgramOnX {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInProgramOnX::SetUp());
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
    ASSERT_NO_FATAL_FAILURE(signIn(backend_->app().account()));
  }

  // The composer's field.
  bool pressComposer() {
    std::optional<Shown> field;
    const bool found = waitUntil([&] { return (field = assistantComposer(visible())).has_value(); }, kDesktopDeadline);
    return found && pointer_.moveTo(display_.root(), field->box.center().x(), field->box.center().y()) &&
           pointer_.click();
  }
  // The panel's header and conversation, in the 1280 x 720 window: its
  // right-hand 438 px below the top bar, down to above the composer, whose
  // caret never rests.
  static QRect panel() { return QRect(1280 - 8 - 438, 48, 438, 430); }
  bool keep(const QImage& picture, const char* name) { return pictures_.keep(picture, name); }

  // The preferences file's members (none when it cannot be read).
  base::Json preferences() const {
    QFile file(folders_.configFolder() + "/preferences.json");
    if (!file.open(QIODevice::ReadOnly)) return base::Json::object();
    const base::Json read = base::parse_json(file.readAll().toStdString());
    return read.is_object() ? read : base::Json::object();
  }
  std::vector<std::string> storedChatKeys() const {
    std::vector<std::string> keys;
    const base::Json stored = preferences();
    for (const auto& [key, value] : stored.items()) {
      if (key.starts_with(kMessagesKey)) keys.push_back(key);
    }
    return keys;
  }
  // The LOGOUT payloads the proxy took.
  std::vector<base::Json> logouts() const {
    std::vector<base::Json> payloads;
    for (const std::string& body : backend_->app().tracked_events()) {
      const base::Json event = base::parse_json(body);
      if (event.is_object() && event.value("action", "") == "LOGOUT" && event.contains("payload")) {
        payloads.push_back(event["payload"]);
      }
    }
    return payloads;
  }
  std::int64_t account() const { return backend_->app().account().account_id; }

  WindowPictures pictures_{display_, pointer_, RUNNER_ARTIFACTS_DIR, "assistant_"};
};

TEST_F(AssistantOnX, AReplyGrowsPieceByPieceTheChatKeepsItsTitleAcrossARestartAndLogOutClearsIt) {
  // The reply waits after its third text piece (the saved messages came
  // after its second) until the test lets it go.
  auto gate = std::make_shared<corvane::tools::ReplyGate>();
  backend_->app().assistant().set_stream_fault({.hold = gate, .hold_after = 3});

  ASSERT_TRUE(press("Assistant")) << output().toStdString();
  ASSERT_TRUE(shows("Chat History")) << output().toStdString();
  ASSERT_TRUE(pressComposer()) << output().toStdString();
  ASSERT_TRUE(keyboard_.type(kQuestion));
  const QImage asked = pictures_.settled(window_, panel());
  ASSERT_FALSE(asked.isNull());
  ASSERT_TRUE(keyboard_.press(XK_Return));
  ASSERT_TRUE(waitUntil([&] { return !backend_->app().assistant().stream_requests().empty(); }))
      << output().toStdString();
  const base::Json sent = base::parse_json(backend_->app().assistant().stream_requests().front());
  EXPECT_EQ(sent.value("user_message", ""), kQuestion);
  EXPECT_EQ(sent.value("product", ""), "DAREDUZIV");

  // Half written: the program took the first two text pieces and the saved
  // messages after them; the last piece waits. The reply shows no actions
  // yet.
  ASSERT_TRUE(program_->waitForOut("Handling messages saved for chat")) << output().toStdString();
  const QImage half = pictures_.changedFrom(window_, asked, "reply_mid_stream", panel());
  ASSERT_FALSE(half.isNull()) << "the half-written reply never came to rest";
  EXPECT_FALSE(named(visible(), "Copy")) << "the reply was done before its last pieces";
  gate->open();
  // Whole: the reply's actions show, and it grew on the screen.
  ASSERT_TRUE(shows("Copy")) << output().toStdString();
  const QImage whole = pictures_.changedFrom(window_, half, "reply_complete", panel());
  ASSERT_FALSE(whole.isNull()) << "the reply did not grow after its first pieces";

  // The reply ends as the stand-in wrote it, stored whole under the
  // server's ids, and the chat takes the server's title.
  const base::Json chats = backend_->app().assistant().chats(account());
  ASSERT_EQ(chats.size(), 1u);
  const std::int64_t chat = chats[0]["id"].get<std::int64_t>();
  const std::string key = kMessagesKey + std::to_string(chat);
  const std::string answer = corvane::tools::assistant_stand_in_answer(kQuestion);
  ASSERT_TRUE(waitUntil([&] {
    const base::Json stored = preferences().value(key, base::Json());
    const base::Json list = stored.is_string() ? base::parse_json(stored.get<std::string>()) : stored;
    return list.is_array() && list.size() == 2 && list[1].value("content", "") == answer;
  })) << "the reply was not stored whole: " << preferences().value(key, base::Json()).dump();
  const std::string title = corvane::tools::assistant_stand_in_title(kQuestion);
  ASSERT_TRUE(waitUntil([&] { return backend_->app().assistant().chats(account())[0].value("title", "") == title; }));
  ASSERT_TRUE(press("Chat History")) << output().toStdString();
  ASSERT_TRUE(shows(title)) << output().toStdString();
  keep(pictures_.settled(window_, panel()), "history");

  // After a restart the history lists the chat under its title, and it
  // opens with the question and the tool step of its reply.
  stop();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(SignInPage(display_, pointer_, keyboard_, window_).homeShellDrawn()) << output().toStdString();
  ASSERT_TRUE(press("Assistant")) << output().toStdString();
  ASSERT_TRUE(press("Chat History")) << output().toStdString();
  ASSERT_TRUE(press(title)) << output().toStdString();
  ASSERT_TRUE(shows("Copy")) << output().toStdString();
  keep(pictures_.settled(window_, panel()), "chat_after_restart");
  ASSERT_TRUE(press("Collapse")) << output().toStdString();

  // "Log out" on the account page: the sign-in page, the proxy told why,
  // and no stored chat left behind.
  ASSERT_TRUE(press("Account")) << output().toStdString();
  ASSERT_TRUE(press("Log out")) << output().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !logouts().empty(); })) << output().toStdString();
  EXPECT_EQ(logouts().back().value("reason", ""), "user_initiated");
  // The sign-in page never holds still: its e-mail box has the keyboard
  // and its caret blinks.
  EXPECT_TRUE(waitUntil([&] { return onSignInPage(display_.grab(window_)); })) << output().toStdString();
  keep(display_.grab(window_), "sign_in_after_log_out");
  EXPECT_TRUE(waitUntil([&] { return storedChatKeys().empty(); })) << preferences().dump();
}

// The server refusing the chat history's list, as a user meets it: "Failed
// to load history", and still that when the history is opened again with
// the server answering, since the list is asked for once.
TEST_F(AssistantOnX, ARefusedChatListShowsItsFailureAndIsAskedForOnce) {
  backend_->app().assistant().add_chat(account(), "Metformin dosing");
  const std::string chats(corvane::tools::kAssistantChatsPath);
  const corvane::tools::ScriptedFault unavailable{503, std::string("Service unavailable"), {}, false};
  backend_->faults().set(chats, unavailable);
  const auto listRequests = [&] {
    std::size_t count = 0;
    for (const corvane::tools::ProxyHttpRequest& request : backend_->requests()) {
      if (request.method == "GET" && (request.path == chats || request.path.rfind(chats + "?", 0) == 0)) ++count;
    }
    return count;
  };

  ASSERT_TRUE(press("Assistant")) << output().toStdString();
  ASSERT_TRUE(press("Chat History")) << output().toStdString();
  ASSERT_TRUE(shows("Failed to load history")) << output().toStdString();
  keep(pictures_.settled(window_, panel()), "history_failed");
  EXPECT_EQ(listRequests(), 1u);

  backend_->faults().clear(chats);
  ASSERT_TRUE(press("Chat History")) << output().toStdString();
  ASSERT_TRUE(press("Chat History")) << output().toStdString();
  ASSERT_TRUE(shows("Failed to load history")) << output().toStdString();
  EXPECT_EQ(listRequests(), 1u) << "the history asked for its list again";
}

// The server refusing a chat's messages: "Failed to load messages" with
// "Retry", and "Retry" with the server answering opens the chat to write in.
TEST_F(AssistantOnX, RefusedMessagesShowTheirFailureAndRetryRecovers) {
  const std::int64_t chat = backend_->app().assistant().add_chat(account(), "Metformin dosing");
  const std::string chats(corvane::tools::kAssistantChatsPath);
  const std::string messages = chats + "/" + std::to_string(chat) + "/messages";
  const corvane::tools::ScriptedFault unavailable{503, std::string("Service unavailable"), {}, false};

  ASSERT_TRUE(press("Assistant")) << output().toStdString();
  ASSERT_TRUE(press("Chat History")) << output().toStdString();
  ASSERT_TRUE(shows("Metformin dosing")) << output().toStdString();

  // The chat's messages refused: the failure with its "Retry", no composer.
  backend_->faults().set(messages, unavailable);
  ASSERT_TRUE(press("Metformin dosing")) << output().toStdString();
  ASSERT_TRUE(shows("Failed to load messages")) << output().toStdString();
  ASSERT_TRUE(shows("Retry")) << output().toStdString();
  EXPECT_FALSE(assistantComposer(visible())) << "a chat that did not load offers no composer";
  keep(pictures_.settled(window_, panel()), "messages_failed");

  // "Retry" with the server answering: the chat, empty, to write in.
  backend_->faults().clear(messages);
  ASSERT_TRUE(press("Retry")) << output().toStdString();
  ASSERT_TRUE(showsNo("Failed to load messages")) << output().toStdString();
  EXPECT_TRUE(showsNo("Retry"));
  std::optional<Shown> composer;
  EXPECT_TRUE(waitUntil([&] { return (composer = assistantComposer(visible())).has_value(); }, kDesktopDeadline));
  keep(pictures_.settled(window_, panel()), "messages_retried");
}

}  // namespace
}  // namespace runner::testing
