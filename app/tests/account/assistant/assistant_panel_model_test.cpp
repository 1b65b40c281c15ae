// The assistant panel's model over the real controller and store with a
// scripted repository: a send from the new-chat view moves to the chat
// view and lists the reply as it grows (its Markdown walked) with the
// composer locked until it ends; the quick marks and the feedback dialog
// send what the user chose and tell a refusal; the history lists the
// chats with their labels, follows the search, and a deleted active chat
// leaves a new chat; a refused load of a chat's messages or of the chat
// list shows its failure, and "Retry" or the next showing asks again.
#include <gtest/gtest.h>

#include <QVariantMap>

#include "app/account/assistant/assistant_panel_model.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/tests/account/assistant/assistant_rig.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

struct PanelRig {
  PanelRig()
      : snackbar(toasts, controller.store.logging.service),
        model(AssistantPanelDeps{.actions = controller.actions,
                                 .view = controller.view,
                                 .snackbar = snackbar,
                                 .tasks = tasks,
                                 .clock = controller.store.clock,
                                 .links = nullptr}) {
    QObject::connect(&model, &AssistantPanelModel::sendEnded, [this] { ++sends; });
    QObject::connect(&model, &AssistantPanelModel::quickFeedbackEnded,
                     [this](const QString&, bool ok, bool) { quick.push_back(ok); });
    QObject::connect(&model, &AssistantPanelModel::dialogFeedbackEnded,
                     [this](const QString&, bool ok) { dialog.push_back(ok); });
  }
  QVariantMap bubble(int index) const { return model.messages().value(index).toMap(); }
  // A chat "7" whose reply "2" is done, shown in the chat view.
  void openFinishedChat() {
    controller.store.store.addOptimisticMessage(AssistantMessage(
        {.id = U"1", .chatId = U"7", .content = U"dose?", .role = AssistantMessageRole::user}));
    controller.store.store.addOptimisticMessage(AssistantMessage(
        {.id = U"2", .chatId = U"7", .content = U"Five mg", .role = AssistantMessageRole::assistant}));
    controller.repository.messages[U"7"] = controller.store.store.getMessages(U"7");
    model.selectChat("7");
    ASSERT_TRUE(waitUntil([&] { return model.messagesState() == "list" && model.messages().size() == 2; }));
  }

  ControllerRig controller;
  KeptToasts toasts;
  AppSnackbar snackbar;
  DetachedTasks tasks;
  AssistantPanelModel model;
  int sends = 0;
  std::vector<bool> quick;
  std::vector<bool> dialog;
};

TEST(AssistantPanelModelTest, ASendShowsTheChatAndItsReplyGrowingUntilItEnds) {
  PanelRig rig;
  EXPECT_EQ(rig.model.view(), "newChat");
  EXPECT_EQ(rig.model.messagesState(), "none");
  EXPECT_FALSE(rig.model.maySend("   ", false));
  ASSERT_TRUE(rig.model.maySend("Hello", false));
  rig.model.send("  What dose?  ");
  ASSERT_TRUE(waitUntil([&] { return rig.sends == 1; }));
  EXPECT_EQ(rig.model.view(), "activeChat");
  EXPECT_TRUE(rig.model.hasActiveChat());
  ASSERT_TRUE(waitUntil([&] { return rig.controller.repository.streams.size() == 1 && rig.model.isGenerating(); }));
  EXPECT_EQ(rig.controller.repository.streamRequests[0], U"501|What dose?");
  EXPECT_FALSE(rig.model.canSend());
  EXPECT_FALSE(rig.model.maySend("More", false));

  rig.controller.repository.streams[0]->piece(U"**Twenty** mg");
  ASSERT_TRUE(waitUntil([&] { return rig.bubble(1)["text"].toString() == "**Twenty** mg"; }));
  EXPECT_TRUE(rig.bubble(0)["fromUser"].toBool());
  EXPECT_EQ(rig.bubble(0)["text"].toString(), "What dose?");
  EXPECT_TRUE(rig.bubble(1)["streaming"].toBool());
  EXPECT_FALSE(rig.bubble(1)["showsActions"].toBool());
  const QVariantMap firstBlock = rig.bubble(1)["blocks"].toList().value(0).toMap();
  EXPECT_EQ(firstBlock["inlines"].toList().value(0).toMap()["text"].toString(), "<b>Twenty</b> mg");

  rig.controller.repository.streams[0]->end();
  ASSERT_TRUE(waitUntil([&] { return !rig.model.isGenerating() && rig.bubble(1)["showsActions"].toBool(); }));
  EXPECT_TRUE(rig.model.canSend());
  EXPECT_FALSE(rig.bubble(1)["streaming"].toBool());
  EXPECT_EQ(rig.bubble(1)["helpful"].toInt(), -1);
}

TEST(AssistantPanelModelTest, MarksAndTheFeedbackDialogSendWhatWasChosen) {
  PanelRig rig;
  rig.openFinishedChat();
  EXPECT_EQ(rig.model.quickFeedbackStep(-1, false), "submit");
  rig.model.submitQuickFeedback("2", false);
  ASSERT_TRUE(waitUntil([&] { return rig.quick.size() == 1; }));
  EXPECT_TRUE(rig.quick[0]);
  EXPECT_EQ(rig.controller.repository.feedbackGood, false);
  EXPECT_EQ(rig.model.storedMark("2"), 0);
  // Not helpful again opens the dialog, in its update form.
  EXPECT_EQ(rig.model.quickFeedbackStep(rig.model.storedMark("2"), false), "openDialog");

  EXPECT_FALSE(rig.model.submitDialogFeedback("2", "", "why"));
  EXPECT_EQ(rig.toasts.shown, (std::vector<std::string>{"Please select a reason"}));
  ASSERT_TRUE(rig.model.submitDialogFeedback("2", "Missing information", "  no renal dosing  "));
  ASSERT_TRUE(waitUntil([&] { return rig.dialog.size() == 1; }));
  EXPECT_TRUE(rig.dialog[0]);
  EXPECT_EQ(rig.controller.repository.feedbackCategory, Text(U"Missing information"));
  EXPECT_EQ(rig.controller.repository.feedbackText, Text(U"no renal dosing"));
  ASSERT_TRUE(rig.model.submitDialogFeedback("2", "Other", "   "));
  ASSERT_TRUE(waitUntil([&] { return rig.dialog.size() == 2; }));
  EXPECT_EQ(rig.controller.repository.feedbackText, std::nullopt);

  // A refusal: told, and the reply keeps its stored mark.
  rig.controller.repository.failFeedback = true;
  rig.model.submitQuickFeedback("2", true);
  ASSERT_TRUE(waitUntil([&] { return rig.quick.size() == 2; }));
  EXPECT_FALSE(rig.quick[1]);
  EXPECT_EQ(rig.model.storedMark("2"), 0);
  ASSERT_TRUE(rig.model.submitDialogFeedback("2", "Other", "x"));
  ASSERT_TRUE(waitUntil([&] { return rig.dialog.size() == 3; }));
  EXPECT_FALSE(rig.dialog[2]);
  EXPECT_EQ(rig.toasts.shown, (std::vector<std::string>{"Please select a reason", "Failed to submit feedback",
                                                        "Failed to submit feedback"}));
}

TEST(AssistantPanelModelTest, TheHistoryListsFiltersAndLeavesANewChatWhenTheActiveOneIsDeleted) {
  PanelRig rig;
  const TimePoint now = rig.controller.store.clock.now();
  const auto ago = [&](int seconds) { return TimePoint::local(now.microsecondsSinceEpoch() - seconds * 1000000LL); };
  rig.controller.repository.chatList = {
      AssistantChat({.id = U"7", .title = U"Renal dosing", .updatedAt = ago(300)}),
      AssistantChat({.id = U"8", .title = U"Otitis media", .updatedAt = ago(7200)}),
      AssistantChat({.id = U"9", .title = U"Gone", .status = ChatStatus::deleted}),
  };
  rig.model.toggleHistory();
  EXPECT_EQ(rig.model.view(), "history");
  ASSERT_TRUE(waitUntil([&] { return rig.model.chatsState() == "list"; }));
  QVariantList rows = rig.model.chats();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toMap()["title"].toString(), "Renal dosing");
  EXPECT_EQ(rows[0].toMap()["timeLabel"].toString(), "5m ago");
  EXPECT_EQ(rows[1].toMap()["timeLabel"].toString(), "2h ago");

  rig.model.setSearchQuery("otitis");
  EXPECT_TRUE(rig.model.searchActive());
  rows = rig.model.chats();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toMap()["id"].toString(), "8");
  rig.model.setSearchQuery("  ");
  EXPECT_FALSE(rig.model.searchActive());
  EXPECT_EQ(rig.model.chats().size(), 2);

  rig.model.selectChat("8");
  EXPECT_EQ(rig.model.view(), "activeChat");
  EXPECT_TRUE(rig.model.chats()[1].toMap()["active"].toBool());
  rig.model.deleteChat("8");
  ASSERT_TRUE(waitUntil([&] { return rig.model.view() == "newChat"; }));
  EXPECT_FALSE(rig.model.hasActiveChat());
  EXPECT_EQ(rig.model.messagesState(), "none");
  EXPECT_EQ(rig.controller.repository.deleted, (std::vector<Text>{U"8"}));

  // From the history, "Chat History" again starts a new chat.
  rig.model.toggleHistory();
  rig.model.toggleHistory();
  EXPECT_EQ(rig.model.view(), "newChat");
}

TEST(AssistantPanelModelTest, ARefusedLoadOfAChatsMessagesFailsItsViewUntilARetryBringsThem) {
  PanelRig rig;
  rig.controller.repository.chatList = {AssistantChat({.id = U"7", .title = U"Renal dosing"}),
                                        AssistantChat({.id = U"8", .title = U"Otitis media"})};
  runTask(rig.controller.orchestrator.loadChats());
  rig.controller.repository.failMessages = "503 Service unavailable";
  rig.model.selectChat("7");
  ASSERT_TRUE(waitUntil([&] { return rig.model.messagesState() == "failed"; }));
  EXPECT_FALSE(rig.model.canSend());

  // A retry the server refuses again: loading while it is asked, then
  // failed again.
  ManualGate answer;
  rig.controller.repository.holdMessages = &answer;
  rig.model.retryFetch();
  EXPECT_EQ(rig.model.messagesState(), "loading");
  answer.open();
  ASSERT_TRUE(waitUntil([&] { return rig.model.messagesState() == "failed"; }));
  rig.controller.repository.holdMessages = nullptr;
  EXPECT_EQ(rig.controller.repository.listed, (std::vector<Text>{U"7", U"7"}));

  // Answered: the messages are listed, and the composer may send again.
  rig.controller.repository.failMessages.reset();
  rig.controller.repository.messages[U"7"] = {
      AssistantMessage({.id = U"1", .chatId = U"7", .content = U"dose?", .role = AssistantMessageRole::user}),
      AssistantMessage({.id = U"2", .chatId = U"7", .content = U"Five mg", .role = AssistantMessageRole::assistant})};
  rig.model.retryFetch();
  ASSERT_TRUE(waitUntil([&] { return rig.model.messagesState() == "list" && rig.model.messages().size() == 2; }));
  EXPECT_TRUE(rig.model.canSend());

  // A chat the server has no message of: after the retry, an empty chat
  // to write in, not a failure.
  rig.controller.repository.failMessages = "503 Service unavailable";
  rig.model.selectChat("8");
  ASSERT_TRUE(waitUntil([&] { return rig.model.messagesState() == "failed"; }));
  rig.controller.repository.failMessages.reset();
  rig.model.retryFetch();
  ASSERT_TRUE(waitUntil([&] { return rig.model.messagesState() == "list"; }));
  EXPECT_TRUE(rig.model.messages().isEmpty());
  EXPECT_TRUE(rig.model.canSend());
}

// The list is asked for once: a refused one shows the failure (no spinner
// for a load that ended), also at the next showing, until the controller
// publishes a list.
TEST(AssistantPanelModelTest, ARefusedChatListFailsTheHistoryUntilTheControllerPublishesOne) {
  PanelRig rig;
  rig.controller.repository.failChats = "503 Service unavailable";
  ManualGate answer;
  rig.controller.repository.holdChats = &answer;
  rig.model.toggleHistory();
  EXPECT_EQ(rig.model.chatsState(), "loading");
  answer.open();
  ASSERT_TRUE(waitUntil([&] { return rig.model.chatsState() == "failed"; }));
  rig.controller.repository.holdChats = nullptr;
  const int asked = rig.controller.repository.chatListCalls;

  rig.controller.repository.failChats.reset();
  rig.controller.repository.chatList = {AssistantChat({.id = U"7", .title = U"Renal dosing"})};
  rig.model.toggleHistory();
  rig.model.toggleHistory();
  EXPECT_EQ(rig.model.view(), "history");
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.controller.repository.chatListCalls, asked) << "the history asked again";
  EXPECT_EQ(rig.model.chatsState(), "failed");

  // A list the controller publishes (here its own load) is shown.
  test::runTask(rig.controller.orchestrator.loadChats());
  ASSERT_TRUE(waitUntil([&] { return rig.model.chatsState() == "list"; }));
  EXPECT_EQ(rig.model.chats().size(), 1);
}

TEST(AssistantPanelModelTest, TheEndOfAnAccountLeavesNothingOfItsChatsAndUnlocksTheComposer) {
  PanelRig rig;
  rig.controller.repository.chatList = {AssistantChat({.id = U"7", .title = U"Renal dosing"})};
  rig.model.toggleHistory();
  ASSERT_TRUE(waitUntil([&] { return rig.model.chats().size() == 1; }));
  rig.model.setSearchQuery("renal");
  rig.model.send("What dose?");
  ASSERT_TRUE(waitUntil([&] { return rig.controller.repository.streams.size() == 1 && rig.model.isGenerating(); }));
  ASSERT_TRUE(rig.model.hasActiveChat());

  // Sign-out clears the stored chats (ending their streams), then the panel.
  rig.controller.store.store.clearAll();
  rig.model.accountEnded();
  EXPECT_EQ(rig.model.view(), "newChat");
  EXPECT_FALSE(rig.model.hasActiveChat());
  EXPECT_EQ(rig.model.messagesState(), "none");
  EXPECT_EQ(rig.model.chatsState(), "loading");
  EXPECT_TRUE(rig.model.chats().isEmpty());
  EXPECT_EQ(rig.model.searchQuery(), "");
  EXPECT_TRUE(rig.model.canSend());
  EXPECT_FALSE(rig.model.isGenerating());
  EXPECT_TRUE(rig.controller.orchestrator.chats().empty());

  // The next account's history is the server's, asked again.
  rig.controller.repository.chatList = {AssistantChat({.id = U"40", .title = U"Otitis media"})};
  rig.model.toggleHistory();
  ASSERT_TRUE(waitUntil([&] { return rig.model.chatsState() == "list"; }));
  const QVariantList rows = rig.model.chats();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toMap()["title"].toString(), "Otitis media");
}

}  // namespace
}  // namespace app::test
