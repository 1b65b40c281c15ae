/*
 * Drives an assistant chat from the first keystroke to the finished reply, sitting between the
 * repository, which talks to the server, and the store, which holds the messages. A send puts a
 * user message and an empty reply into the store, moves the chat state through composing, sending
 * and streaming, and lets the store fill the reply. A new chat starts under a local id and is
 * moved to the server's id before its reply streams. State changes go through one transition
 * table, except the reset at account end. Work that waits on the server notes the account number
 * first and drops its result if the account has ended meanwhile.
 */
#include "app/account/assistant/assistant_orchestrator.h"

#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/failures/failures.h"
#include "app/account/assistant/assistant_logging.h"
#include "base/failure.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AssistantOrchestrator";

std::string failureText(const std::exception_ptr& error) { return base::failure_message(error); }

// An argument left as nullopt keeps the chat's present value, so this can replace a title, status
// or update time but can't clear one.
AssistantChat withChange(const AssistantChat& chat, std::optional<Text> title, std::optional<ChatStatus> status,
                         std::optional<TimePoint> updatedAt) {
  AssistantChatFields f = chat.fields();
  if (title) f.title = *title;
  if (status) f.status = *status;
  if (updatedAt) f.updatedAt = updatedAt;
  return AssistantChat(std::move(f));
}

AssistantMessage optimisticMessage(UuidSource& ids, TimePoint now, const Text& chatId, AssistantMessageRole role,
                                   Text content, AssistantSupportedModel model) {
  const bool user = role == AssistantMessageRole::user;
  return AssistantMessage({.id = ids.newUuid(),
                           .chatId = chatId,
                           .content = std::move(content),
                           .role = role,
                           .model = model,
                           .status = user ? MessageStatus::pending : MessageStatus::generating,
                           .isOptimistic = true,
                           .createdAt = now,
                           .updatedAt = now,
                           .sentTs = user ? std::optional<TimePoint>(now) : std::nullopt});
}

bool isBlank(const Text& text) { return base::unicode::strip(text).empty(); }

}  // namespace

// The table of allowed moves. Staying in the same state always passes, which lets a caller change
// other fields, such as the streaming message id, without leaving streaming.
bool isValidTransition(ChatState from, ChatState to) {
  using S = ChatState;
  if (from == to) return true;
  const auto in = [to](std::initializer_list<S> allowed) { return std::find(allowed.begin(), allowed.end(), to) != allowed.end(); };
  switch (from) {
    // Sending can't be reached straight from empty, which is why sendMessage goes through
    // composing first: empty, composing, sending, streaming, complete.
    case S::empty: return in({S::composing, S::complete, S::loading, S::networkError, S::serviceError});
    case S::loading: return in({S::complete, S::networkError, S::serviceError});
    case S::composing: return in({S::sending, S::empty, S::networkError, S::serviceError});
    case S::sending: return in({S::streaming, S::complete, S::networkError, S::serviceError});
    case S::streaming: return in({S::complete, S::networkError, S::serviceError});
    case S::complete:
      return in({S::composing, S::sending, S::empty, S::loading, S::networkError, S::serviceError, S::streaming});
    case S::networkError:
      return in({S::sending, S::composing, S::empty, S::loading, S::serviceError, S::complete, S::streaming});
    // The strictest row: after a service error the chat must be emptied or composed in again
    // before anything can be sent or loaded.
    case S::serviceError: return in({S::empty, S::composing});
  }
  return false;
}

AssistantOrchestrator::AssistantOrchestrator(AssistantRepository& repository, AssistantMessageStore& store,
                                             LoggingService& logging, const WallClock& clock, UuidSource& ids)
    : repository_(repository), store_(store), logging_(logging), clock_(clock), ids_(ids) {
  store_.initialize();
}

void AssistantOrchestrator::logError(const std::string& what, std::exception_ptr error) {
  logAssistantError(logging_, kTag, what, error);
}

std::optional<Text> AssistantOrchestrator::errorText() const {
  if (!state_->error) return std::nullopt;
  return state_->error->message();
}

// Newest first by update time, or by creation time where there is no update time. A chat with
// neither counts as 0 and comes after those dated later than the epoch; the stable sort leaves
// ties in the order of the map.
std::vector<AssistantChat> AssistantOrchestrator::chats() const {
  std::vector<AssistantChat> out;
  for (const auto& [id, chat] : chats_) out.push_back(chat);
  const auto when = [](const AssistantChat& c) {
    const std::optional<TimePoint> t = c->updatedAt ? c->updatedAt : c->createdAt;
    return t ? t->microsecondsSinceEpoch() : std::int64_t{0};
  };
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return when(a) > when(b); });
  return out;
}

std::optional<AssistantChat> AssistantOrchestrator::chat(const Text& chatId) const {
  const auto found = chats_.find(chatId);
  if (found == chats_.end()) return std::nullopt;
  return found->second;
}

// A refused move is logged as a warning and otherwise has no effect: the state stays, no listener
// is called and the caller isn't told. Code that runs after a move can't assume that it took
// place.
void AssistantOrchestrator::transition(const AssistantChatState& next) {
  if (!isValidTransition(state_->state, next->state)) {
    logging_.warning("Invalid state transition: " + textForm(state_->state) + " -> " + textForm(next->state), kTag,
                     LogDetails());
    return;
  }
  state_ = next;
  // The copy lets a listener add or remove listeners while the loop runs. The state is read afresh
  // for each call, so if one listener moves the state again, those after it get the newer state.
  const std::vector<StateListener> listeners = stateListeners_;
  for (const StateListener& listener : listeners) listener(state_);
}

AssistantChatState AssistantOrchestrator::with(ChatState state) const {
  AssistantChatStateFields f = state_.fields();
  f.state = state;
  return AssistantChatState(std::move(f));
}

// Makes a chat the current one, or none. A chosen chat counts as complete until loading() says
// otherwise, and any error or streaming id of the chat shown before is dropped.
void AssistantOrchestrator::select(std::optional<Text> chatId, bool optimistic) {
  AssistantChatStateFields f = state_.fields();
  f.state = chatId ? ChatState::complete : ChatState::empty;
  f.chatId = std::move(chatId);
  f.isOptimistic = optimistic;
  f.error = {};
  f.streamingMessageId = {};
  transition(AssistantChatState(std::move(f)));
}

void AssistantOrchestrator::composing() {
  AssistantChatStateFields f = with(ChatState::composing).fields();
  f.error = {};
  f.streamingMessageId = {};
  transition(AssistantChatState(std::move(f)));
}

void AssistantOrchestrator::sending(Text chatId) {
  AssistantChatStateFields f = with(ChatState::sending).fields();
  f.chatId = std::move(chatId);
  f.error = {};
  f.streamingMessageId = {};
  transition(AssistantChatState(std::move(f)));
}

void AssistantOrchestrator::loading() {
  AssistantChatStateFields f = with(ChatState::loading).fields();
  f.error = {};
  f.streamingMessageId = {};
  transition(AssistantChatState(std::move(f)));
}

// Also called when already streaming: sendToNewChat and sendToExistingChat enter this state
// themselves, and streamResponse then repeats the move with the same message id.
void AssistantOrchestrator::streaming(Text messageId) {
  AssistantChatStateFields f = with(ChatState::streaming).fields();
  f.streamingMessageId = Shared<Text>::make(std::move(messageId));
  f.error = {};
  transition(AssistantChatState(std::move(f)));
}

// Swaps the local chat id for the server's without changing the state, so a screen that is showing
// a reply under way stays in streaming. The move passes because the state equals itself.
void AssistantOrchestrator::promoted(Text chatId, Text messageId) {
  AssistantChatStateFields f = state_.fields();
  f.chatId = std::move(chatId);
  f.isOptimistic = false;
  f.streamingMessageId = Shared<Text>::make(std::move(messageId));
  transition(AssistantChatState(std::move(f)));
}

void AssistantOrchestrator::completed() {
  AssistantChatStateFields f = with(ChatState::complete).fields();
  f.error = {};
  f.streamingMessageId = {};
  transition(AssistantChatState(std::move(f)));
}

// Any error text ends up as networkError, also for local faults such as a message that isn't
// found. The message keeps its own status, which callers set separately in the store.
void AssistantOrchestrator::failed(Text error) {
  AssistantChatStateFields f = with(ChatState::networkError).fields();
  f.error = Shared<Failure>(std::make_shared<const UnknownFailure>(std::move(error)));
  f.streamingMessageId = {};
  transition(AssistantChatState(std::move(f)));
}

void AssistantOrchestrator::endAccount() {
  // Raised before anything else, so that work still waiting under the old number finds its account
  // ended when it resumes and leaves the new state alone.
  ++account_;
  chats_.clear();
  onChatPromoted_ = {};
  // Not a move of the chat's own: a reply under way ends with the account,
  // whatever state it was in.
  state_ = AssistantChatState();
  const std::vector<StateListener> listeners = stateListeners_;
  for (const StateListener& listener : listeners) listener(state_);
  publishChats();
}

void AssistantOrchestrator::publishChats() {
  const std::vector<AssistantChat> list = chats();
  const std::vector<ChatsListener> listeners = chatsListeners_;
  for (const ChatsListener& listener : listeners) listener(list);
}

// Inserts or replaces by id and tells the chat listeners each time, so several calls in a row mean
// several published lists.
void AssistantOrchestrator::upsertChat(const AssistantChat& chat) {
  chats_.insert_or_assign(chat->id, chat);
  publishChats();
}

// Returns the id of the chat the message went to. For a new chat that is the local id, which
// promotion later replaces. On failure the error is both put into the state and rethrown to the
// caller.
QCoro::Task<Text> AssistantOrchestrator::sendMessage(std::optional<Text> chatId, Text text,
                                                     AssistantSupportedModel model) {
  std::exception_ptr error;
  try {
    composing();
    // The await has to stand inside the try: returning the inner task unawaited would let its
    // exception pass by this handler.
    if (!chatId) co_return co_await sendToNewChat(std::move(text), model);
    co_return co_await sendToExistingChat(*chatId, std::move(text), model);
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error sending message: ", error);
  // The inner send has already logged the error and set networkError when it failed itself; this
  // second move passes as a move to the same state.
  failed(toText(failureText(error)));
  std::rethrow_exception(error);
}

// Shows the chat, the user message and an empty reply at once and leaves the server work to a
// later turn of the event loop. If any step throws, the half-made chat and its messages are taken
// out again.
QCoro::Task<Text> AssistantOrchestrator::sendToNewChat(Text text, AssistantSupportedModel model) {
  std::optional<AssistantChat> made;
  std::exception_ptr error;
  try {
    const TimePoint now = clock_.now();
    const AssistantChat chat({.id = ids_.newUuid(),
                              .title = deriveChatTitle(text),
                              .status = ChatStatus::temporary,
                              .isOptimistic = true,
                              .createdAt = now,
                              .updatedAt = now,
                              .userId = std::nullopt});
    // Noted before the chat is published, so the cleanup below knows which chat to remove; while
    // it is empty there is nothing to undo.
    made = chat;
    upsertChat(chat);
    sending(chat->id);
    store_.addOptimisticMessage(
        optimisticMessage(ids_, clock_.now(), chat->id, AssistantMessageRole::user, text, model));
    // The later update time keeps the chat at the top of the list, which is sorted by that time.
    upsertChat(withChange(chat, std::nullopt, std::nullopt, clock_.now()));
    const AssistantMessage reply =
        optimisticMessage(ids_, clock_.now(), chat->id, AssistantMessageRole::assistant, Text(), model);
    // The reply is added after the user message and takes a later or equal time. Should both times
    // be equal, the store's order still puts the user message first.
    store_.addOptimisticMessage(reply);
    streaming(reply->id);
    const Text replyId = reply->id;
    // The chat is created on the server once the send has returned, so
    // that the screen holds the local id before the promotion replaces it.
    QTimer::singleShot(0, &context_, [this, chat, text, model, replyId, account = account_] {
      // The account may end between posting this call and its run, so the number is checked before
      // the creation starts.
      if (ended(account)) return;
      tasks_.spawn([this, chat, text, model, replyId]() { return promoteOptimisticChat(chat, text, model, replyId); });
    });
    co_return chat->id;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error sending to new chat: ", error);
  if (made) {
    try {
      // The cleanup has its own try, so a failure in it is logged and the first error is still the
      // one reported.
      chats_.erase((*made)->id);
      publishChats();
      store_.clearChat((*made)->id);
      select(std::nullopt);
    } catch (...) {
      logError("Error during cleanup: ", std::current_exception());
    }
  }
  failed(toText(failureText(error)));
  std::rethrow_exception(error);
}

// Turns the local chat into a server chat and then starts the reply. The parameters are taken by
// value because the coroutine still uses them after its wait. Nobody awaits a result here, so
// errors end up in the log, the message status and the chat state.
QCoro::Task<> AssistantOrchestrator::promoteOptimisticChat(AssistantChat chat, Text text, AssistantSupportedModel model,
                                                           Text messageId) {
  const std::uint64_t account = account_;
  std::exception_ptr error;
  try {
    upsertChat(withChange(chat, std::nullopt, ChatStatus::creating, clock_.now()));
    const CreateChatResponse created = co_await repository_.createChat(chat->title);
    if (ended(account)) co_return;
    const AssistantChat server = chatFromCreated(created);
    upsertChat(server);
    // The order matters. The messages are read under the local id first, what the store holds
    // under the server id is cleared next, and only then are they moved over; the local chat is
    // erased once its messages have a new home.
    const MessageList messages = store_.getMessages(chat->id);
    store_.clearStaleMessages(server->id);
    store_.migrateMessages(chat->id, server->id, messages);
    chats_.erase(chat->id);
    chats_.insert_or_assign(server->id, server);
    publishChats();
    promoted(server->id, messageId);
    if (onChatPromoted_) {
      // The callback is good for one promotion. It is taken out of the member before it is called,
      // so it can register a new one without that being wiped afterwards.
      const auto callback = std::move(onChatPromoted_);
      onChatPromoted_ = nullptr;
      callback(chat->id, server->id);
    }
    const Text serverId = server->id;
    // Only a newly created chat passes a follow-up, so a title is generated once its first reply
    // has completed, not for later messages.
    streamResponse(serverId, text, model, messageId, std::nullopt,
                   [this, serverId] { tasks_.spawn([this, serverId]() { return generateTitle(serverId); }); });
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error promoting optimistic chat: ", error);
  if (ended(account)) co_return;
  try {
    // Each repair has its own try, so a failure to mark the reply doesn't keep the chat from going
    // back to temporary.
    store_.updateMessageStatus(messageId, MessageStatus::failed);
  } catch (...) {
    logError("Error updating assistant message to failed: ", std::current_exception());
  }
  try {
    upsertChat(withChange(chat, std::nullopt, ChatStatus::temporary, std::nullopt));
  } catch (...) {
    logError("Error reverting chat status: ", std::current_exception());
  }
  failed(toText(failureText(error)));
}

QCoro::Task<Text> AssistantOrchestrator::sendToExistingChat(Text chatId, Text text, AssistantSupportedModel model) {
  std::exception_ptr error;
  try {
    // The chat already has its id here, so nothing is deferred: the same call adds both messages
    // and starts the stream before it returns the chat id. It doesn't wait for the reply to
    // finish.
    sending(chatId);
    store_.addOptimisticMessage(optimisticMessage(ids_, clock_.now(), chatId, AssistantMessageRole::user, text, model));
    if (const std::optional<AssistantChat> known = chat(chatId)) {
      upsertChat(withChange(*known, std::nullopt, std::nullopt, clock_.now()));
    }
    const AssistantMessage reply =
        optimisticMessage(ids_, clock_.now(), chatId, AssistantMessageRole::assistant, Text(), model);
    store_.addOptimisticMessage(reply);
    streaming(reply->id);
    streamResponse(chatId, text, model, reply->id, std::nullopt, nullptr);
    co_return chatId;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error sending to existing chat: ", error);
  failed(toText(failureText(error)));
  std::rethrow_exception(error);
}

// Shared by sends, retries and regeneration. It never passes on an exception from starting the
// stream: the message is marked failed and the state becomes networkError, while the calling
// coroutine still returns its id as if the start had worked.
void AssistantOrchestrator::streamResponse(const Text& chatId, const Text& text, AssistantSupportedModel model,
                                           const Text& messageId, std::optional<Text> regenerate,
                                           std::function<void()> onDone) {
  // Read before the optional is moved into streamMessage; the error texts below depend on it.
  const bool regenerating = regenerate.has_value();
  const std::uint64_t account = account_;
  try {
    streaming(messageId);
    store_.updateMessageStatus(messageId, MessageStatus::streaming);
    store_.startStreaming(
        messageId, repository_.streamMessage(chatId, model, text, std::move(regenerate)),
        [this, onDone, account] {
          // The stream can finish after its account has ended; its outcome must not move the state
          // of the next one.
          if (ended(account)) return;
          completed();
          if (onDone) onDone();
        },
        [this, messageId, regenerating, account](const std::string& failure) {
          if (ended(account)) return;
          logAssistantError(logging_, kTag,
                            (regenerating ? "Regenerate streaming error for message " : "Stream error for message ") +
                                toUtf8(messageId) + ": " + failure);
          failed(toText(failure));
        });
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logError(regenerating ? "Error streaming regenerated response: " : "Error streaming response: ", error);
    try {
      store_.updateMessageStatus(messageId, MessageStatus::failed);
    } catch (...) {
      logError("Error updating message status to failed: ", std::current_exception());
    }
    failed(toText(failureText(error)));
  }
}

// Empties an existing reply and streams a new one into the same message id. An unknown id or a
// user message throws, and the handler below turns that into networkError before rethrowing.
QCoro::Task<Text> AssistantOrchestrator::regenerateMessage(Text messageId) {
  std::exception_ptr error;
  try {
    const std::optional<AssistantMessage> message = store_.getMessage(messageId);
    if (!message) throw std::runtime_error("Message not found");
    if ((*message)->role != AssistantMessageRole::assistant) {
      throw std::runtime_error("Can only regenerate assistant messages");
    }
    sending((*message)->chatId);
    // Kept before the content is cleared, because the old reply text is passed to streamMessage
    // together with the id of the message to regenerate.
    const Text before = (*message)->content;
    AssistantMessageFields f = message->fields();
    f.status = MessageStatus::generating;
    f.content.clear();
    f.isStreaming = false;
    // The tool steps belong to the old reply and would otherwise be shown beside the new text.
    f.toolStates = List<ToolState>();
    store_.updateMessage(AssistantMessage(std::move(f)));
    streaming(messageId);
    streamResponse((*message)->chatId, before, (*message)->model, messageId, messageId, nullptr);
    co_return messageId;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error regenerating message " + toUtf8(messageId) + ": ", error);
  failed(toText(failureText(error)));
  std::rethrow_exception(error);
}

// Sends the user message that led to a failed reply again and streams into that same reply.
// Returns the chat id.
QCoro::Task<Text> AssistantOrchestrator::retryStreaming(AssistantMessage failedMessage) {
  std::exception_ptr error;
  try {
    const MessageList list = store_.getMessages(failedMessage->chatId);
    auto end = std::find_if(list.begin(), list.end(), [&](const AssistantMessage& m) { return m->id == failedMessage->id; });
    std::optional<AssistantMessage> user;
    // Keeps the last user message ahead of the failed reply. With the list user A, reply, user B,
    // failed reply, the result is B. If the failed reply isn't in the list, the search runs to its
    // end and yields the chat's last user message.
    for (auto it = list.begin(); it != end; ++it) {
      if ((*it)->role == AssistantMessageRole::user) user = *it;
    }
    if (!user) throw std::runtime_error("No corresponding user message found for retry");
    AssistantMessageFields f = failedMessage.fields();
    f.status = MessageStatus::streaming;
    f.content.clear();
    f.isStreaming = true;
    f.streamingText.reset();
    store_.updateMessage(AssistantMessage(std::move(f)));
    streaming(failedMessage->id);
    streamResponse(failedMessage->chatId, (*user)->content, (*user)->model, failedMessage->id, std::nullopt, nullptr);
    co_return failedMessage->chatId;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error retrying streaming: ", error);
  try {
    // Puts the reply back to failed, so retryFetchMessages can find it for another attempt.
    store_.updateMessageStatus(failedMessage->id, MessageStatus::failed);
  } catch (...) {
    logError("Error updating message status after retry: ", std::current_exception());
  }
  failed(toText(failureText(error)));
  std::rethrow_exception(error);
}

// Retries whatever went wrong in a server chat. The newest failed reply is streamed again if there
// is one, and the result is then the chat id; otherwise the messages are fetched and the result is
// the last reply's content, or empty text without a reply.
QCoro::Task<Text> AssistantOrchestrator::retryFetchMessages(Text chatId) {
  std::exception_ptr error;
  try {
    const std::optional<AssistantChat> known = chat(chatId);
    if (!known || (*known)->isOptimistic) throw std::runtime_error("Chat not found or not created on server");
    const MessageList list = store_.getMessages(chatId);
    const auto failedReply = std::find_if(list.rbegin(), list.rend(), [](const AssistantMessage& m) {
      return m->role == AssistantMessageRole::assistant && m->status == MessageStatus::failed;
    });
    if (failedReply != list.rend()) co_return co_await retryStreaming(*failedReply);
    const std::uint64_t account = account_;
    const std::vector<AssistantMessage> fetched = co_await repository_.listMessages(chatId);
    if (ended(account)) co_return Text();
    store_.syncFromBackend(chatId, fetched);
    // A chat whose load had failed is usable again once its list came.
    if (state_->chatId == chatId && state_->state == ChatState::networkError) completed();
    const auto last = std::find_if(fetched.rbegin(), fetched.rend(),
                                   [](const AssistantMessage& m) { return m->role == AssistantMessageRole::assistant; });
    co_return last == fetched.rend() ? Text() : (*last)->content;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error retrying fetch messages: ", error);
  std::rethrow_exception(error);
}

QCoro::Task<std::vector<AssistantChat>> AssistantOrchestrator::loadChats() {
  std::exception_ptr error;
  try {
    const std::uint64_t account = account_;
    std::vector<AssistantChat> fetched = co_await repository_.listChats();
    if (ended(account)) co_return std::vector<AssistantChat>();
    // Cleared only after the fetch has succeeded, so a failed load leaves the old list in place.
    // After a success the map holds just what the server returned.
    chats_.clear();
    for (const AssistantChat& c : fetched) chats_.insert_or_assign(c->id, c);
    publishChats();
    co_return fetched;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error loading chats: ", error);
  std::rethrow_exception(error);
}

// Merges the server's list into the store and returns the list as fetched, not as merged. The chat
// state is left to the caller, as selectChat needs different handling for its two kinds of load.
QCoro::Task<std::vector<AssistantMessage>> AssistantOrchestrator::loadMessages(Text chatId) {
  std::exception_ptr error;
  try {
    const std::uint64_t account = account_;
    std::vector<AssistantMessage> fetched = co_await repository_.listMessages(chatId);
    if (ended(account)) co_return std::vector<AssistantMessage>();
    store_.syncFromBackend(chatId, fetched);
    co_return fetched;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error loading messages for chat " + toUtf8(chatId) + ": ", error);
  std::rethrow_exception(error);
}

void AssistantOrchestrator::selectChat(std::optional<Text> chatId) {
  if (!chatId) {
    select(std::nullopt);
    return;
  }
  const Text id = *chatId;
  // An optimistic chat has no server copy yet, so it is shown from the store without a load.
  if (const std::optional<AssistantChat> known = chat(id); known && (*known)->isOptimistic) {
    select(id, true);
    return;
  }
  if (!store_.getMessages(id).empty()) {
    // Messages already in the store are shown at once and refreshed behind them. A failed refresh
    // has been logged by loadMessages and is dropped here, since the screen still has something to
    // show.
    select(id);
    tasks_.spawn([this, id]() -> QCoro::Task<> {
      try {
        co_await loadMessages(id);
      } catch (...) {
      }
    });
    return;
  }
  // select() sets the chat id that the checks after the load compare with, so it has to come
  // before loading(), which leaves the id unchanged.
  select(id);
  loading();
  // The captured id lives in the closure, not in the coroutine's frame, so the closure must stay
  // alive until the coroutine has finished.
  tasks_.spawn([this, id]() -> QCoro::Task<> {
    std::exception_ptr error;
    try {
      co_await loadMessages(id);
      // Another chat may have been selected during the wait; the outcome of this load must then
      // not change the state shown for that one.
      if (state_->chatId == id) completed();
      co_return;
    } catch (...) {
      error = std::current_exception();
    }
    logError("Error selecting chat " + toUtf8(id) + ": ", error);
    if (state_->chatId == id) failed(toText(failureText(error)));
  });
}

QCoro::Task<> AssistantOrchestrator::deleteChat(Text chatId) {
  std::exception_ptr error;
  try {
    const std::optional<AssistantChat> known = chat(chatId);
    const std::uint64_t account = account_;
    // The server goes first: if it refuses, the exception skips the local removal and the chat
    // stays. Optimistic chats, and ids not in the list, are removed locally only.
    if (known && !(*known)->isOptimistic) co_await repository_.deleteChat(chatId);
    if (ended(account)) co_return;
    chats_.erase(chatId);
    store_.clearChat(chatId);
    publishChats();
    if (state_->chatId == chatId) select(std::nullopt);
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error deleting chat " + toUtf8(chatId) + ": ", error);
  std::rethrow_exception(error);
}

// Asks for a title based on the first reply that isn't blank, and does nothing without one. An
// error is only logged, so the chat keeps the title derived from the user's text.
QCoro::Task<> AssistantOrchestrator::generateTitle(Text chatId) {
  std::exception_ptr error;
  try {
    const MessageList list = store_.getMessages(chatId);
    const auto first = std::find_if(list.begin(), list.end(), [](const AssistantMessage& m) {
      return m->role == AssistantMessageRole::assistant && !isBlank(m->content);
    });
    if (first == list.end()) co_return;
    const std::uint64_t account = account_;
    const GenerateTitleResponse reply = co_await repository_.generateTitle(chatId, (*first)->content);
    if (ended(account)) co_return;
    // Looked up again after the wait, because the chat may have been deleted or changed meanwhile;
    // a deleted chat must not come back through the upsert.
    if (const std::optional<AssistantChat> known = chat(chatId)) {
      upsertChat(withChange(*known, isBlank(reply.title) ? Text(U"Untitled Chat") : reply.title, std::nullopt,
                            clock_.now()));
    }
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  logError("Error generating title: ", error);
}

// Overwrites all three feedback fields together, so a nullopt clears what was there before. An
// unknown message id is ignored.
void AssistantOrchestrator::applyFeedback(const Text& messageId, std::optional<bool> goodResponse,
                                          std::optional<Text> feedback, std::optional<Text> feedbackCategory) {
  const std::optional<AssistantMessage> message = store_.getMessage(messageId);
  if (!message) return;
  AssistantMessageFields f = message->fields();
  f.goodResponse = goodResponse;
  f.feedback = std::move(feedback);
  f.feedbackCategory = std::move(feedbackCategory);
  store_.updateMessage(AssistantMessage(std::move(f)));
}

}  // namespace app
