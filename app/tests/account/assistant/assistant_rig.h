/*
 * Lets a test decide when and how each answer arrives while the store, the orchestrator and the
 * view's actions run as they are. A gated call records its arguments, waits if its gate is set,
 * and only then reads the scripted failure or answer, so a test may change the script while a call
 * is held. Streams made for a reply are kept, and the test pushes pieces, a failure or an end into
 * them.
 */
#pragma once
// The assistant's pieces over in-memory preferences, a clock the test sets
// and recorded logs: a reply stream the test drives by hand, and a
// repository whose replies the test scripts.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTimer>

#include "app/tests/core/fakes/manual_gate.h"
#include <qcoro/qcorosignal.h>

#include "app/account/assistant/assistant_chat_actions.h"
#include "app/account/assistant/assistant_message_store.h"
#include "app/account/assistant/assistant_repository.h"
#include "app/tests/core/fakes/memory_preferences.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/stepped_clock.h"

namespace app::test {

// piece, fail and end call straight into the stored listener without checking `listening`, so a
// test drives a stream only after listen has run.
class HandStream final : public ReplyStream {
 public:
  void listen(Listener l) override {
    listener = std::move(l);
    listening = true;
  }
  // Cancelling is only noted: a piece driven afterwards still reaches the listener, which lets a
  // test play a late one.
  void cancel() override { cancelled = true; }
  void piece(const char32_t* text) { listener.piece(Text(text)); }
  void fail(const std::string& error) { listener.failed(error); }
  void end() { listener.ended(); }

  Listener listener;
  bool listening = false;
  bool cancelled = false;
};

class ScriptedRepository final : public AssistantRepository {
 public:
  QCoro::Task<std::vector<AssistantChat>> listChats() override {
    // Counted before the wait and the failure, so a held or refused call counts too.
    ++chatListCalls;
    if (holdChats) co_await holdChats->wait();
    if (failChats) throw std::runtime_error(*failChats);
    co_return chatList;
  }
  QCoro::Task<CreateChatResponse> createChat(Text title) override {
    createdTitles.push_back(title);
    if (holdCreate) co_await holdCreate->wait();
    if (failCreate) throw std::runtime_error(*failCreate);
    // The id is the same for each creation until the test changes createdId.
    co_return CreateChatResponse{.id = createdId, .title = title, .createdAt = {}, .updatedAt = {}};
  }
  QCoro::Task<GenerateTitleResponse> generateTitle(Text chatId, Text text) override {
    titleRequests.push_back(chatId + U"|" + text);
    if (holdTitle) co_await holdTitle->wait();
    co_return GenerateTitleResponse{.title = serverTitle};
  }
  QCoro::Task<std::vector<AssistantMessage>> listMessages(Text chatId) override {
    listed.push_back(chatId);
    // The pointer is read once as the call comes in. Clearing it later does not release a held
    // call; only opening the gate does.
    if (holdMessages) {
      // A gate of our own: awaiting a QTimer's timeout hands QCoro the
      // signal's private tag as a null reference.
      auto held = holdMessages->wait();
      co_await held;
    }
    if (failMessages) throw std::runtime_error(*failMessages);
    // A chat without scripted messages gets an empty list, not an error.
    co_return messages[chatId];
  }
  QCoro::Task<> submitFeedback(Text, std::optional<Text> feedback, std::optional<Text> category,
                               std::optional<bool> good, std::vector<Text> ids) override {
    // Thrown before anything is recorded, so after a refusal the fields still hold the last
    // accepted feedback.
    if (failFeedback) throw std::runtime_error("refused");
    feedbackFor = ids;
    feedbackText = feedback;
    feedbackCategory = category;
    feedbackGood = good;
    co_return;
  }
  QCoro::Task<> deleteChat(Text chatId) override {
    deleted.push_back(chatId);
    co_return;
  }
  std::shared_ptr<ReplyStream> streamMessage(Text chatId, AssistantSupportedModel, Text text,
                                             std::optional<Text> regenerate) override {
    auto stream = std::make_shared<HandStream>();
    // The second owner keeps the stream readable, with its `cancelled` flag, after the caller has
    // let go of it.
    streams.push_back(stream);
    // Joined as chat, text and, for a regeneration, a third part: "501|What dose?" or "501|What
    // dose?|2".
    streamRequests.push_back(chatId + U"|" + text + (regenerate ? U"|" + *regenerate : Text()));
    return stream;
  }

  std::vector<AssistantChat> chatList;
  std::optional<std::string> failChats;
  int chatListCalls = 0;
  std::optional<std::string> failMessages;
  std::optional<std::string> failCreate;
  Text createdId = U"501";
  Text serverTitle = U"Amoxicillin dosing";
  std::map<Text, std::vector<AssistantMessage>> messages;
  // When set, each of these calls is answered only once its gate opens.
  ManualGate* holdMessages = nullptr;
  ManualGate* holdChats = nullptr;
  ManualGate* holdCreate = nullptr;
  ManualGate* holdTitle = nullptr;
  bool failFeedback = false;
  std::vector<Text> feedbackFor;
  std::optional<Text> feedbackText;
  std::optional<Text> feedbackCategory;
  std::optional<bool> feedbackGood;
  std::vector<Text> createdTitles;
  std::vector<Text> titleRequests;
  std::vector<Text> listed;
  std::vector<Text> deleted;
  std::vector<Text> streamRequests;
  std::vector<std::shared_ptr<HandStream>> streams;
};

struct StoreRig {
  explicit StoreRig(std::chrono::milliseconds silence = std::chrono::minutes(5))
      : store(preferences, logging.service, clock, ids, silence) {}

  // A fresh store over the same preferences, as after a restart.
  std::unique_ptr<AssistantMessageStore> restarted() {
    auto again = std::make_unique<AssistantMessageStore>(preferences, logging.service, clock, ids);
    // Done here for the new store only; the rig's own `store` is left for the test to initialize.
    again->initialize();
    return again;
  }

  // The store is built from the four members above it, so it must stay declared last.
  MemoryPreferences preferences;
  RecordedLogging logging;
  SteppedClock clock;
  RandomUuidSource ids;
  AssistantMessageStore store;
};

// The controller and the screens' actions over the scripted repository,
// recording each state and each published chat list.
struct ControllerRig {
  ControllerRig() : orchestrator(repository, store.store, store.logging.service, store.clock, store.ids),
                    actions(orchestrator, repository, view) {
    // Subscribed once the lists below exist; whatever was published during the orchestrator's
    // construction is not recorded.
    orchestrator.onState([this](const AssistantChatState& s) { states.push_back(s->state); });
    orchestrator.onChats([this](const std::vector<AssistantChat>& list) {
      chatLists.emplace_back();
      // Flattened to "title:status" so that a test can compare whole lists as strings.
      for (const AssistantChat& c : list) chatLists.back().push_back(toUtf8(c->title) + ":" + std::string(memberName(c->status)));
    });
  }
  std::optional<Text> error() const { return orchestrator.errorText(); }
  std::vector<std::string> warnings() { return store.logging.messages("AssistantOrchestrator", LogLevel::warning); }

  // Declared in order of use: the orchestrator takes the store and the repository, and the actions
  // take all but the store.
  StoreRig store;
  ScriptedRepository repository;
  AssistantOrchestrator orchestrator;
  AssistantViewState view;
  AssistantChatActions actions;
  std::vector<ChatState> states;
  std::vector<std::vector<std::string>> chatLists;
};

}  // namespace app::test
