// The assistant's chat controller and the screens' actions over a scripted
// repository and hand-driven reply streams: the state table, a first
// message making a chat locally and then on the server (title, ids, the
// reply, the server's title), a refused creation, two equal sends each
// with its reply, regeneration and retry, selection with a late load, the
// input state and the history's filter, and the tasks of an account that
// signed out.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/account/assistant/assistant_rig.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

TEST(AssistantOrchestratorTest, Transitions) {
  using S = ChatState;
  struct Row {
    S from;
    S to;
    bool allowed;
  };
  // The pairs are directed: sending may go on to streaming, but streaming may not fall back to
  // sending or composing. Repeating streaming is allowed. After a service error, composing is open
  // while complete is not.
  const Row rows[] = {
      {S::empty, S::composing, true},   {S::empty, S::streaming, false},  {S::loading, S::complete, true},
      {S::loading, S::sending, false},  {S::composing, S::sending, true}, {S::composing, S::streaming, false},
      {S::sending, S::streaming, true}, {S::sending, S::composing, false}, {S::streaming, S::complete, true},
      {S::streaming, S::sending, false}, {S::streaming, S::composing, false}, {S::complete, S::streaming, true},
      {S::networkError, S::streaming, true}, {S::serviceError, S::complete, false},
      {S::serviceError, S::composing, true}, {S::streaming, S::streaming, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(isValidTransition(r.from, r.to), r.allowed) << memberName(r.from) << " -> " << memberName(r.to);
  }
  ControllerRig rig;
  // A refused move does not throw: the controller keeps its state and logs one warning. The whole
  // list of warnings is compared, so a second one would fail too.
  rig.orchestrator.streaming(U"m1");
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::empty);
  EXPECT_EQ(rig.warnings(), (std::vector<std::string>{"Invalid state transition: ChatState.empty -> ChatState.streaming"}));
}

TEST(AssistantOrchestratorTest, AFirstMessageMakesAChatLocallyThenOnTheServer) {
  ControllerRig rig;
  runTask(rig.actions.sendMessage(U"What is the dose of amoxicillin? For a child."));
  // sendMessage may finish while the chat still has its local id, because the creation goes on in
  // the background. Everything below depends on the server's id, so the test waits for it here.
  ASSERT_TRUE(waitUntil([&] { return rig.view.activeChatId == Text(U"501"); }));
  EXPECT_EQ(rig.view.view, AssistantPopupView::activeChat);
  // The title is the text up to the first sentence mark, without the mark: "What is the dose of
  // amoxicillin? For a child." loses everything from the question mark on.
  EXPECT_EQ(rig.repository.createdTitles, (std::vector<Text>{U"What is the dose of amoxicillin"}));
  // The first published list already shows the chat as temporary, before the server has answered.
  // The last one shows the same single chat as active, so the promotion replaces the entry and
  // does not add another.
  EXPECT_EQ(rig.chatLists.front(), (std::vector<std::string>{"What is the dose of amoxicillin:temporary"}));
  EXPECT_EQ(rig.chatLists.back(), (std::vector<std::string>{"What is the dose of amoxicillin:active"}));
  ASSERT_EQ(rig.repository.streams.size(), 1U);
  // The request carries 501 and not the local id, so the reply can only have been asked for after
  // the creation.
  EXPECT_EQ(rig.repository.streamRequests[0], U"501|What is the dose of amoxicillin? For a child.");
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::streaming);
  EXPECT_EQ(rig.orchestrator.state()->chatId, Text(U"501"));
  EXPECT_FALSE(rig.orchestrator.state()->isOptimistic);
  EXPECT_FALSE(assistantInputState(rig.orchestrator.state(), rig.store.store.hasActiveStreams()).canSend);

  HandStream& reply = *rig.repository.streams[0];
  reply.piece(U"Twenty ");
  reply.piece(U"mg per kg.");
  reply.end();
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::complete);
  // Both messages are now found under the server's id, which means that they moved there with the
  // chat.
  const MessageList messages = rig.store.store.getMessages(U"501");
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[1]->content, U"Twenty mg per kg.");
  EXPECT_EQ(messages[1]->status, MessageStatus::complete);
  // The server's title is asked for once the reply has ended and arrives later, hence the wait.
  // The request carries the reply's text, not the user's.
  ASSERT_TRUE(waitUntil([&] { return rig.chatLists.back() == std::vector<std::string>{"Amoxicillin dosing:active"}; }));
  EXPECT_EQ(rig.repository.titleRequests, (std::vector<Text>{U"501|Twenty mg per kg."}));
  EXPECT_TRUE(assistantInputState(rig.orchestrator.state(), rig.store.store.hasActiveStreams()).canSend);
}

TEST(AssistantOrchestratorTest, ARefusedCreationLeavesATemporaryChatAndAFailedReply) {
  ControllerRig rig;
  rig.repository.failCreate = "HTTP 503: busy";
  runTask(rig.actions.sendMessage(U"Hello"));
  // The refusal arrives in the background. It ends in networkError, although the text is an HTTP
  // 503.
  ASSERT_TRUE(waitUntil([&] { return rig.orchestrator.state()->state == ChatState::networkError; }));
  EXPECT_EQ(rig.error(), Text(U"HTTP 503: busy"));
  ASSERT_EQ(rig.chatLists.back().size(), 1U);
  EXPECT_EQ(rig.chatLists.back()[0], "Hello:temporary");
  // The chat never got a server id, so its local one has to be read from the view.
  const MessageList messages = rig.store.store.getMessages(*rig.view.activeChatId);
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[1]->status, MessageStatus::failed);
  // Without a chat on the server there is nothing to stream into: the placeholder fails directly
  // and no reply is asked for.
  EXPECT_TRUE(rig.repository.streams.empty());
}

// The same text sent again before five seconds have passed is a double
// send: the store keeps the first pair only, so the second finds no reply
// placeholder and asks for nothing; five seconds later it is a send again.
TEST(AssistantOrchestratorTest, AnEqualSendWithinFiveSecondsAddsNothingAndAsksForNothing) {
  ControllerRig rig;
  rig.store.store.addOptimisticMessage(AssistantMessage({.id = U"1", .chatId = U"7", .content = U"Start",
                                                         .role = AssistantMessageRole::user}));
  // With a chat already active, sendMessage writes to it and creates none. Setting the id directly
  // also avoids the load that selectChat would start.
  rig.view.activeChatId = U"7";
  runTask(rig.actions.sendMessage(U"yes"));
  runTask(rig.actions.sendMessage(U"yes"));
  // The second reply stream is never listened to, so never sent.
  ASSERT_EQ(rig.repository.streams.size(), 2U);
  EXPECT_FALSE(rig.repository.streams[1]->listening);
  // This is the store's error for a message it does not hold: the second placeholder was dropped
  // as a double send, so its id is unknown.
  EXPECT_EQ(rig.error(), Text(U"Message not found"));
  std::vector<std::string> shown;
  for (const AssistantMessage& m : rig.store.store.getMessages(U"7")) shown.push_back(toUtf8(m->content));
  EXPECT_EQ(shown, (std::vector<std::string>{"Start", "yes", ""}));
  // The refused second send must not disturb the first stream, which still fills its own
  // placeholder.
  rig.repository.streams[0]->piece(U"First");
  rig.repository.streams[0]->end();

  // Five seconds is the exact limit at which an equal text counts as a new message. A smaller step
  // would have the third send dropped like the second.
  rig.store.clock.advanceSeconds(5);
  runTask(rig.actions.sendMessage(U"yes"));
  ASSERT_EQ(rig.repository.streams.size(), 3U);
  rig.repository.streams[2]->piece(U"Second");
  rig.repository.streams[2]->end();
  shown.clear();
  for (const AssistantMessage& m : rig.store.store.getMessages(U"7")) shown.push_back(toUtf8(m->content));
  EXPECT_EQ(shown, (std::vector<std::string>{"Start", "yes", "First", "yes", "Second"}));
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::complete);
}

TEST(AssistantOrchestratorTest, RegenerateAndRetry) {
  ControllerRig rig;
  rig.store.store.addOptimisticMessage(AssistantMessage({.id = U"1", .chatId = U"7", .content = U"dose?",
                                                         .role = AssistantMessageRole::user}));
  // The reply starts with one tool step so that the check after the regeneration has something to
  // see cleared.
  rig.store.store.addOptimisticMessage(AssistantMessage({.id = U"2", .chatId = U"7", .content = U"Five mg",
                                                         .role = AssistantMessageRole::assistant,
                                                         .toolStates = List<ToolState>{ToolState()}}));
  // The refusal is reported twice: thrown to the caller and shown in the controller's state. An
  // unknown id below behaves the same way, with its own text.
  EXPECT_THROW(runTask(rig.orchestrator.regenerateMessage(U"1")), std::runtime_error);
  EXPECT_EQ(rig.error(), Text(U"Can only regenerate assistant messages"));
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::networkError);
  EXPECT_THROW(runTask(rig.orchestrator.regenerateMessage(U"nope")), std::runtime_error);
  EXPECT_EQ(rig.error(), Text(U"Message not found"));

  EXPECT_EQ(runTask(rig.actions.regenerateMessage(U"2")), U"2");
  ASSERT_EQ(rig.repository.streamRequests.size(), 1U);
  // A regeneration sends the old reply's text and its message id as a third part, while an
  // ordinary send has only the chat and the user's text. The reply keeps its id, which is also
  // what the call returns.
  EXPECT_EQ(rig.repository.streamRequests[0], U"7|Five mg|2");
  // The steps become an empty list rather than an absent one, so the optional can be read here.
  EXPECT_EQ(rig.store.store.getMessage(U"2").value()->toolStates->size(), 0U);
  // This failure also prepares the next part: the retry streams again only because message 2 is
  // now failed.
  rig.repository.streams[0]->fail("HTTP 500: broke");
  EXPECT_EQ(rig.error(), Text(U"HTTP 500: broke"));
  EXPECT_EQ(rig.store.store.getMessage(U"2").value()->status, MessageStatus::failed);

  // A chat the controller does not know is not retried.
  EXPECT_THROW(runTask(rig.actions.retryFetchMessages(U"7")), std::runtime_error);
  rig.repository.chatList = {AssistantChat({.id = U"7", .title = U"Dose"})};
  // Loading the list makes chat 7 known to the controller. Messages in the store alone were not
  // enough for the retry above.
  runTask(rig.orchestrator.loadChats());
  // With a failed reply, the retry streams it again from its user message.
  EXPECT_EQ(runTask(rig.actions.retryFetchMessages(U"7")), U"7");
  ASSERT_EQ(rig.repository.streamRequests.size(), 2U);
  // The retry sends the question "dose?" without a message id, unlike the regeneration, yet the
  // new text still lands in message 2.
  EXPECT_EQ(rig.repository.streamRequests[1], U"7|dose?");
  rig.repository.streams[1]->piece(U"Again");
  rig.repository.streams[1]->end();
  EXPECT_EQ(rig.store.store.getMessage(U"2").value()->content, U"Again");
  // Without one, it reloads and gives the last reply's text.
  rig.repository.messages[U"7"] = {AssistantMessage({.id = U"2", .chatId = U"7", .content = U"Server reply"})};
  // The return value depends on the path: while a reply had failed, the same call gave the chat's
  // id "7"; now it gives the text that was loaded.
  EXPECT_EQ(runTask(rig.actions.retryFetchMessages(U"7")), U"Server reply");
}

TEST(AssistantOrchestratorTest, ALoadThatEndsAfterAnotherChatWasSelectedChangesNothing) {
  ControllerRig rig;
  ManualGate gate;
  // The gate holds back the repository's answer and must be set before the selection that asks for
  // it.
  rig.repository.holdMessages = &gate;
  rig.repository.messages[U"7"] = {AssistantMessage({.id = U"1", .chatId = U"7", .content = U"old"})};
  // Chat 8 has a message in the store, so its selection is complete at once even though the gate
  // is still closed.
  rig.store.store.addOptimisticMessage(AssistantMessage({.id = U"5", .chatId = U"8", .content = U"kept"}));
  rig.actions.selectChat(U"7");
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::loading);
  EXPECT_EQ(rig.view.view, AssistantPopupView::activeChat);
  rig.actions.selectChat(U"8");
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::complete);
  gate.open();
  // The late answer is not thrown away: chat 7's messages still reach the store. Only the state
  // and the view must stay with chat 8.
  ASSERT_TRUE(waitUntil([&] { return !rig.store.store.getMessages(U"7").empty(); }));
  // One more turn of the event loop lets the rest of the late load run. Without it the checks
  // below could pass before a wrong change had been made.
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::complete);
  EXPECT_EQ(rig.orchestrator.state()->chatId, Text(U"8"));
  EXPECT_EQ(rig.view.activeChatId, Text(U"8"));
}

// A sign-out while a task of the account is waiting for the server: what
// the server then answers (a chat's creation, a reply's end, a list of
// chats or of messages) reaches neither the next account's chat list and
// chat state nor the message store, and nothing more is asked for it.
TEST(AssistantOrchestratorTest, TasksOfAnEndedAccountPublishNothing) {
  enum class Task { promotion, reply, chatList, messages };
  for (const Task task : {Task::promotion, Task::reply, Task::chatList, Task::messages}) {
    SCOPED_TRACE(static_cast<int>(task));
    ControllerRig rig;
    ManualGate answer;
    rig.repository.chatList = {AssistantChat({.id = U"7", .title = U"The last account's chat"})};
    rig.repository.messages[U"7"] = {AssistantMessage({.id = U"1", .chatId = U"7", .content = U"Its question"})};
    // Holds the unfinished listing until the end of the round. It is declared after the rig and
    // the gate, so it is destroyed before both.
    std::optional<QCoro::Task<std::vector<AssistantChat>>> listing;
    // Three of the tasks are answered by opening the gate. The reply waits on its stream instead,
    // so its case replaces this function.
    std::function<void()> answered = [&] { answer.open(); };
    switch (task) {
      case Task::promotion:
        rig.repository.holdCreate = &answer;
        runTask(rig.actions.sendMessage(U"The last account's question"));
        // The account may end only once the request is really waiting; ended earlier, the test
        // would not cover an answer that comes too late. The two cases that check waiting()
        // directly rely on their request being made before the call returns.
        ASSERT_TRUE(waitUntil([&] { return answer.waiting(); }));
        break;
      case Task::reply:
        runTask(rig.actions.sendMessage(U"The last account's question"));
        ASSERT_TRUE(waitUntil([&] { return rig.repository.streams.size() == 1; }));
        answered = [&] {
          rig.repository.streams[0]->piece(U"Its answer");
          rig.repository.streams[0]->end();
        };
        break;
      case Task::chatList:
        rig.repository.holdChats = &answer;
        listing.emplace(rig.orchestrator.loadChats());
        ASSERT_TRUE(answer.waiting());
        break;
      case Task::messages:
        rig.repository.holdMessages = &answer;
        rig.actions.selectChat(U"7");
        ASSERT_TRUE(answer.waiting());
        break;
    }
    // The reply's round already has one stream and the others have none, so the count is compared
    // with this value and not with zero.
    const std::size_t streamsBefore = rig.repository.streams.size();
    rig.orchestrator.endAccount();
    // Counted after endAccount, so the lists checked below are those published once the late
    // answer is in. Empty lists are allowed among them; one with a chat is not.
    const std::size_t publishedAtEnd = rig.chatLists.size();
    answered();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.orchestrator.chats().empty());
    for (std::size_t i = publishedAtEnd; i < rig.chatLists.size(); ++i) {
      EXPECT_TRUE(rig.chatLists[i].empty()) << "the next account's list holds " << rig.chatLists[i].front();
    }
    EXPECT_TRUE(rig.store.store.getMessages(U"7").empty());
    EXPECT_EQ(rig.repository.streams.size(), streamsBefore) << "a reply was asked for the ended account";
    // This matters most for the reply, whose end would otherwise lead to a request for a title, as
    // it does for a first message.
    EXPECT_TRUE(rig.repository.titleRequests.empty()) << "a title was asked for the ended account";
    EXPECT_EQ(rig.orchestrator.state()->state, ChatState::empty);
  }
}

TEST(AssistantOrchestratorTest, DeletingTheChatOnScreen) {
  ControllerRig rig;
  rig.repository.chatList = {AssistantChat({.id = U"7", .title = U"Dose"})};
  runTask(rig.orchestrator.loadChats());
  rig.actions.selectChat(U"7");
  runTask(rig.actions.deleteChat(U"7"));
  EXPECT_EQ(rig.repository.deleted, (std::vector<Text>{U"7"}));
  EXPECT_EQ(rig.view.view, AssistantPopupView::newChat);
  EXPECT_FALSE(rig.view.activeChatId.has_value());
  EXPECT_EQ(rig.orchestrator.state()->state, ChatState::empty);
  runTask(rig.actions.sendMessage(U"Local only"));
  // Copied before the deletion, which clears the view's id. Nothing waits for the creation here,
  // so the chat still has its local id.
  const Text local = *rig.view.activeChatId;
  runTask(rig.actions.deleteChat(local));
  // The count stays at one from chat 7: a chat that exists only locally is removed without asking
  // the server.
  EXPECT_EQ(rig.repository.deleted.size(), 1U);
}

TEST(AssistantOrchestratorTest, FeedbackIsKeptOnlyWhenTheServerTookIt) {
  ControllerRig rig;
  rig.store.store.addOptimisticMessage(AssistantMessage({.id = U"2", .chatId = U"7", .content = U"Five mg"}));
  rig.repository.failFeedback = true;
  // The refusal reaches the caller as an exception, and the rating stays unset because it is
  // written only after the server has accepted it.
  EXPECT_THROW(runTask(rig.actions.submitFeedback(U"7", std::nullopt, std::nullopt, false, U"2")), std::runtime_error);
  EXPECT_FALSE(rig.store.store.getMessage(U"2").value()->goodResponse.has_value());
  rig.repository.failFeedback = false;
  runTask(rig.actions.submitFeedback(U"7", Text(U"wrong dose"), Text(U"Inaccurate"), false, U"2"));
  EXPECT_EQ(rig.repository.feedbackFor, (std::vector<Text>{U"2"}));
  const AssistantMessage rated = rig.store.store.getMessage(U"2").value();
  // Compares an optional with false, so it holds only for a rating that was given and is negative;
  // an unset one would not be equal.
  EXPECT_EQ(rated->goodResponse, false);
  EXPECT_EQ(rated->feedbackCategory, Text(U"Inaccurate"));
}

TEST(AssistantViewStateTest, InputState) {
  struct Row {
    std::optional<ChatState> state;
    bool otherStreaming;
    bool canSend;
    bool generating;
  };
  // canSend and isGenerating are not opposites: loading, sending and networkError give false for
  // both. A stream still running in the store blocks even a complete chat and counts as
  // generating, and a missing state behaves like an empty chat.
  const Row rows[] = {
      {std::nullopt, false, true, false},        {ChatState::empty, false, true, false},
      {ChatState::complete, false, true, false}, {ChatState::composing, false, true, false},
      {ChatState::complete, true, false, true},  {ChatState::streaming, false, false, true},
      {ChatState::networkError, false, false, false}, {ChatState::loading, false, false, false},
      {ChatState::sending, false, false, false},
  };
  for (const Row& r : rows) {
    const std::optional<AssistantChatState> state =
        r.state ? std::optional<AssistantChatState>(AssistantChatState({.state = *r.state})) : std::nullopt;
    const AssistantInputState input = assistantInputState(state, r.otherStreaming);
    EXPECT_EQ(input.canSend, r.canSend) << (r.state ? memberName(*r.state) : "none") << r.otherStreaming;
    EXPECT_EQ(input.isGenerating, r.generating) << (r.state ? memberName(*r.state) : "none") << r.otherStreaming;
  }
}

TEST(AssistantViewStateTest, HistoryFilter) {
  // The deleted chat has "dose" in its title, so a filter that looked only at titles would return
  // it for "DOSE". Two chats have no title and differ only in their status.
  const std::vector<AssistantChat> chats{
      AssistantChat({.id = U"1", .title = U"Amoxicillin dose"}),
      AssistantChat({.id = U"2", .title = U"Removed dose", .status = ChatStatus::deleted}),
      AssistantChat({.id = U"3", .title = U""}),
      AssistantChat({.id = U"4", .title = U"", .status = ChatStatus::temporary}),
      AssistantChat({.id = U"5", .title = U"dose chart"}),
  };
  struct Row {
    const char32_t* query;
    std::vector<std::string> ids;
  };
  const Row rows[] = {
      {U"", {"1", "3", "4", "5"}},   {U"   ", {"1", "3", "4", "5"}}, {U"DOSE", {"1", "5"}},
      {U" dose", {"1"}},             {U"untitled", {"3"}},          {U"new chat", {"4"}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> ids;
    for (const AssistantChat& c : filterChats(chats, r.query)) ids.push_back(toUtf8(c->id));
    EXPECT_EQ(ids, r.ids) << "'" << toUtf8(r.query) << "'";
  }
}

}  // namespace
}  // namespace app::test
