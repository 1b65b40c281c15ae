/*
 * Keeps the assistant's chat messages in memory, saves the settled ones to local preferences and
 * tells each chat's watchers when its list changes. Messages stand in byChat_ by chat and in byId_
 * by id, and a change has to reach both. A local optimistic message is later swapped for its saved
 * counterpart, which can bring a new id; streams_, buffers_ and aliases_ are then moved along so a
 * running reply continues under that id. The methods that load, change or clear the store catch
 * failures and log them. Saving does nothing until initialize or clearAll has set handle_.
 */
#include "app/account/assistant/assistant_message_store.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/account/assistant/assistant_logging.h"
#include "app/core/preferences/local_preferences.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AssistantMessageStore";
// A stored version below this makes loadFromStorage drop the cache instead of reading it, so raise
// it when the saved form changes incompatibly.
constexpr int kStoreVersion = 1;

// The id read as a decimal integer (an optional minus sign and digits),
// none for any other text. Read in place: the order compares ids often.
std::optional<long long> numericId(const Text& id) {
  // An empty id leaves at equal to the size and returns on the next line, so the later reads of
  // id[0] have a character to read.
  std::size_t at = !id.empty() && id[0] == U'-' ? 1 : 0;
  // Eighteen digits fit in a long long without overflow, as the largest is
  // 999,999,999,999,999,999. A lone "-" is turned away here too.
  if (at == id.size() || id.size() - at > 18) return std::nullopt;
  long long value = 0;
  for (; at < id.size(); ++at) {
    const char32_t c = id[at];
    if (c < U'0' || c > U'9') return std::nullopt;
    value = value * 10 + static_cast<long long>(c - U'0');
  }
  return id[0] == U'-' ? -value : value;
}

Text trimmed(const Text& text) { return Text(base::unicode::strip(text)); }

// Trimmed, every run of white space one space.
Text folded(const Text& text) {
  // A space is written only when another character follows a gap, so "a \n b" becomes "a b".
  Text out;
  bool space = false;
  for (char32_t c : trimmed(text)) {
    if (base::unicode::is_whitespace(c)) {
      space = true;
      continue;
    }
    if (space) out += U' ';
    space = false;
    out += c;
  }
  return out;
}

// The sent time is preferred; the creation time is used when there is none.
std::optional<TimePoint> shownTime(const AssistantMessage& m) { return m->sentTs ? m->sentTs : m->createdAt; }

// Changes a copy of the fields and builds a new message from it, so lists already handed to
// watchers keep the message as it was.
template <class Change>
AssistantMessage copied(const AssistantMessage& message, Change change) {
  AssistantMessageFields f = message.fields();
  change(f);
  return AssistantMessage(std::move(f));
}

}  // namespace

// The sort order for a chat, usable by std::stable_sort: numeric id, then time, then role, then id
// as text. Numbers are compared as numbers, so "9" comes before "10", where text order would
// reverse them.
bool compareMessages(const AssistantMessage& a, const AssistantMessage& b) {
  const auto na = numericId(a->id);
  const auto nb = numericId(b->id);
  if (na && nb && *na != *nb) return *na < *nb;
  // Messages with numeric ids stand before those without, whatever their times say.
  if (na.has_value() != nb.has_value()) return na.has_value();
  const auto ta = shownTime(a);
  const auto tb = shownTime(b);
  if (ta && tb && ta->microsecondsSinceEpoch() != tb->microsecondsSinceEpoch()) {
    return ta->microsecondsSinceEpoch() < tb->microsecondsSinceEpoch();
  }
  // A message with a time goes before one without, so the comparison stays consistent when only
  // some have times.
  if (ta.has_value() != tb.has_value()) return ta.has_value();
  // At the same moment the user's message comes first, which keeps a question above its reply.
  if (a->role != b->role) return a->role == AssistantMessageRole::user;
  return a->id < b->id;
}

// Decides whether a local message and a saved one are the same. User text must be equal after
// trimming. A reply may be cut short on either side, so one folded text only has to contain the
// other: "Hello wor" matches "Hello  world".
bool messagesMatch(const AssistantMessage& local, const AssistantMessage& saved) {
  if (local->role != saved->role) return false;
  if (local->role == AssistantMessageRole::user) return trimmed(local->content) == trimmed(saved->content);
  // A reply that has received no text yet matches any saved message of its role.
  if (local->content.empty()) return true;
  const Text a = folded(local->content);
  const Text b = folded(saved->content);
  return a.find(b) != Text::npos || b.find(a) != Text::npos;
}

AssistantMessageStore::AssistantMessageStore(LocalPreferences& preferences, LoggingService& logging,
                                             const WallClock& clock, UuidSource& ids,
                                             std::chrono::milliseconds silenceBound)
    : source_(preferences), logging_(logging), clock_(clock), ids_(ids), silenceBound_(silenceBound) {}

// The streams' listeners capture this store, so the streams still held are cancelled before it
// goes.
AssistantMessageStore::~AssistantMessageStore() {
  for (auto& [id, stream] : streams_) {
    if (stream.stream) stream.stream->cancel();
  }
}

void AssistantMessageStore::logError(const std::string& what, std::exception_ptr error) {
  logAssistantError(logging_, kTag, what, error);
}

// Returns a copy, empty for an unknown chat. Callers here change the copy and put it back into
// byChat_.
MessageList AssistantMessageStore::getMessages(const Text& chatId) const {
  const auto found = byChat_.find(chatId);
  return found == byChat_.end() ? MessageList() : found->second;
}

std::optional<AssistantMessage> AssistantMessageStore::getMessage(const Text& messageId) const {
  const auto found = byId_.find(messageId);
  if (found == byId_.end()) return std::nullopt;
  return found->second;
}

// The present list is sent from the event loop, so the caller already has the watch number when
// the watcher first runs. It goes through notifyChat, so other watchers of the same chat receive
// it again. With context_ as the receiver, the call is dropped once context_ is destroyed.
std::uint64_t AssistantMessageStore::watchChat(const Text& chatId, Watcher watcher) {
  const std::uint64_t watch = nextWatch_++;
  watchers_.emplace(watch, std::make_pair(chatId, std::move(watcher)));
  MessageList current = getMessages(chatId);
  QTimer::singleShot(0, &context_, [this, chatId, current = std::move(current)] { notifyChat(chatId, current); });
  return watch;
}

void AssistantMessageStore::unwatch(std::uint64_t watch) { watchers_.erase(watch); }

// Watchers get a sorted copy; the list in byChat_ may stand in the order in which messages were
// added.
void AssistantMessageStore::notifyChat(const Text& chatId, const MessageList& list) {
  MessageList sorted = list;
  std::stable_sort(sorted.begin(), sorted.end(), compareMessages);
  // The watchers are copied out before any is called, because one may call watchChat or unwatch
  // and change watchers_ during the walk.
  std::vector<Watcher> targets;
  for (const auto& [watch, entry] : watchers_) {
    if (entry.first == chatId) targets.push_back(entry.second);
  }
  for (const Watcher& watcher : targets) watcher(sorted);
}

void AssistantMessageStore::persistMessages(const Text& chatId, const MessageList& list) {
  if (!handle_) return;
  try {
    // The first settled messages in list order; the rest stay in memory.
    base::Json out = base::Json::array();
    for (const AssistantMessage& m : list) {
      // The cap counts messages put out, not messages seen, so a streaming one that is skipped
      // takes no place.
      if (out.size() == kStoredMessagesPerChat) break;
      if (!m->isStreaming) out.push_back(toJson(m));
    }
    // The list is stored as a string of JSON text, which is the form loadFromStorage expects and
    // parses again.
    handle_->write(kAssistantMessagesKeyPrefix + toUtf8(chatId), base::Json(out.dump()));
    handle_->write(kAssistantLastUpdatedKeyPrefix + toUtf8(chatId), base::Json(clock_.now().toLocal().toIso8601()));
  } catch (...) {
    // A failed write is only logged; the messages in memory stay and the next change tries again.
    logError("Error persisting messages: ", std::current_exception());
  }
}

void AssistantMessageStore::initialize() {
  try {
    if (!handle_) handle_ = &source_;
    loadFromStorage();
    logging_.info("AssistantMessageStore initialized", kTag);
  } catch (...) {
    logError("Failed to initialize: ", std::current_exception());
  }
}

void AssistantMessageStore::loadFromStorage() {
  if (!handle_) return;
  try {
    const std::optional<base::Json> version = handle_->read(kAssistantStoreVersionKey);
    // A missing or non-integer version counts as the current one, so the chats are still loaded. A
    // stored 0 is below 1 and clears them.
    const long long stored = version && version->is_number_integer() ? version->get<long long>() : kStoreVersion;
    if (stored < kStoreVersion) {
      clearOldCache();
      handle_->write(kAssistantStoreVersionKey, base::Json(kStoreVersion));
      // The cache has just been emptied, so nothing is left to load.
      return;
    }
    std::size_t messages = 0;
    std::size_t chats = 0;
    const std::string prefix = kAssistantMessagesKeyPrefix;
    for (const std::string& key : handle_->keys()) {
      if (!key.starts_with(prefix)) continue;
      // What follows the prefix in the key is the chat's id, as persistMessages wrote it.
      const Text chatId = toText(key.substr(prefix.size()));
      // The inner try limits a failure to its own chat: it is logged and the next key is read.
      try {
        const std::optional<base::Json> value = handle_->read(key);
        if (!value || !value->is_string()) continue;
        const base::Json list = base::Json::parse(value->get_ref<const std::string&>());
        if (!list.is_array()) throw std::runtime_error("the stored chat is not a list");
        MessageList read;
        for (const base::Json& item : list) {
          Decoded<AssistantMessage> message = assistantMessageFromJson(item, ids_);
          // One unreadable message rejects its whole chat. The messages are gathered in read
          // first, so neither map holds part of a rejected chat.
          if (!message.ok()) throw std::runtime_error(message.failure().message());
          read.push_back(std::move(message).value());
        }
        // The index and the count are filled before read is moved into byChat_, as the move leaves
        // nothing to rely on in it.
        for (const AssistantMessage& m : read) byId_.insert_or_assign(m->id, m);
        messages += read.size();
        ++chats;
        byChat_[chatId] = std::move(read);
      } catch (...) {
        logError("Error loading messages for chat " + toUtf8(chatId) + ": ", std::current_exception());
      }
    }
    logging_.info("Loaded " + std::to_string(messages) + " messages from " + std::to_string(chats) + " chats", kTag);
  } catch (...) {
    logError("Error loading from storage: ", std::current_exception());
  }
}

// Removes every key that starts with "assistant_", not just the messages. It uses handle_
// unchecked, so the caller must have made sure it is set, as loadFromStorage does.
void AssistantMessageStore::clearOldCache() {
  try {
    for (const std::string& key : handle_->keys()) {
      if (key.starts_with("assistant_")) handle_->remove(key);
    }
  } catch (...) {
    logError("Error clearing old cache: ", std::current_exception());
  }
}

void AssistantMessageStore::clearAll() {
  try {
    byChat_.clear();
    byId_.clear();
    lastUpdated_.clear();
    buffers_.clear();
    // The streams leave streams_ before they are cancelled, so an event raised by cancel finds no
    // entry and is ignored. The clear after the move makes the map surely empty.
    std::map<Text, Stream> streams = std::move(streams_);
    streams_.clear();
    aliases_.clear();
    for (auto& [id, stream] : streams) {
      if (stream.stream) stream.stream->cancel();
    }
    // Watchers are dropped without a last call, so a screen that stays open must watch its chat
    // again.
    watchers_.clear();
    if (!streams.empty() && streamsChanged_) streamsChanged_();
    // Setting the handle here lets the stored chats be removed even when initialize has not run.
    if (!handle_) handle_ = &source_;
    for (const std::string& key : handle_->keys()) {
      if (key.starts_with(kAssistantMessagesKeyPrefix) || key.starts_with(kAssistantLastUpdatedKeyPrefix)) {
        handle_->remove(key);
      }
    }
  } catch (...) {
    logError("Error clearing all: ", std::current_exception());
  }
}

// Removes the two keys persistMessages writes for a chat; without a handle there is nothing to do.
void AssistantMessageStore::removeChatKeys(const Text& chatId) {
  if (!handle_) return;
  handle_->remove(kAssistantMessagesKeyPrefix + toUtf8(chatId));
  handle_->remove(kAssistantLastUpdatedKeyPrefix + toUtf8(chatId));
}

// Forgets the chat along with its watchers, who get no last call. clearStaleMessages is the
// variant that leaves them in place.
void AssistantMessageStore::clearChat(const Text& chatId) {
  try {
    if (const auto found = byChat_.find(chatId); found != byChat_.end()) {
      // The index entries go first, since their ids are read from the list that is erased next.
      for (const AssistantMessage& m : found->second) byId_.erase(m->id);
      byChat_.erase(found);
    }
    lastUpdated_.erase(chatId);
    removeChatKeys(chatId);
    std::erase_if(watchers_, [&](const auto& entry) { return entry.second.first == chatId; });
  } catch (...) {
    logError("Error clearing chat: ", std::current_exception());
  }
}

// Drops a chat's messages but keeps its watchers, who hear nothing until the chat next changes.
// When memory holds no messages for the chat, storage is left alone too.
void AssistantMessageStore::clearStaleMessages(const Text& chatId) {
  try {
    const auto found = byChat_.find(chatId);
    if (found == byChat_.end() || found->second.empty()) return;
    for (const AssistantMessage& m : found->second) byId_.erase(m->id);
    byChat_.erase(found);
    lastUpdated_.erase(chatId);
    removeChatKeys(chatId);
  } catch (...) {
    logError("Error clearing stale messages: ", std::current_exception());
  }
}

void AssistantMessageStore::addOptimisticMessage(const AssistantMessage& message) {
  try {
    MessageList list = getMessages(message->chatId);
    // The same local message made twice within a few seconds (a double
    // send) is kept once.
    const Text content = trimmed(message->content);
    const bool duplicate = std::any_of(list.begin(), list.end(), [&](const AssistantMessage& m) {
      // Without both creation times the distance cannot be measured, so the messages count as
      // different.
      if (!m->isOptimistic || m->role != message->role || !m->createdAt || !message->createdAt) return false;
      if (trimmed(m->content) != content) return false;
      const std::int64_t apart = m->createdAt->microsecondsSinceEpoch() - message->createdAt->microsecondsSinceEpoch();
      // The division cuts off fractions: 4,999,999 microseconds apart gives 4 and is a duplicate,
      // 5,000,000 gives 5 and is not. The absolute value makes it irrelevant which message came
      // first.
      return (apart < 0 ? -apart : apart) / 1'000'000 < 5;
    });
    // The dropped message does not enter byId_ either, so a later startStreaming with its new id
    // reports "Message not found".
    if (duplicate) return;
    list.push_back(message);
    byChat_[message->chatId] = list;
    byId_.insert_or_assign(message->id, message);
    lastUpdated_.insert_or_assign(message->chatId, clock_.now());
    persistMessages(message->chatId, list);
    notifyChat(message->chatId, list);
  } catch (...) {
    logError("Error adding optimistic message: ", std::current_exception());
  }
}

// Replaces a message by id in both maps, then saves and notifies. It does not add to a chat: if
// the list lacks the id, only the index takes the message, and nothing is saved or announced.
void AssistantMessageStore::updateMessage(const AssistantMessage& message) {
  try {
    byId_.insert_or_assign(message->id, message);
    MessageList list = getMessages(message->chatId);
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const AssistantMessage& m) { return m->id == message->id; });
    if (found == list.end()) return;
    *found = message;
    byChat_[message->chatId] = list;
    lastUpdated_.insert_or_assign(message->chatId, clock_.now());
    persistMessages(message->chatId, list);
    notifyChat(message->chatId, list);
  } catch (...) {
    logError("Error updating message: ", std::current_exception());
  }
}

// An unknown id is ignored. The rest of the message stays as the store has it now.
void AssistantMessageStore::updateMessageStatus(const Text& messageId, MessageStatus status) {
  try {
    const std::optional<AssistantMessage> message = getMessage(messageId);
    if (!message) return;
    updateMessage(copied(*message, [&](AssistantMessageFields& f) { f.status = status; }));
  } catch (...) {
    logError("Error updating message status: ", std::current_exception());
  }
}

// Turns an id that moveStream has replaced into its new one; any other id comes back unchanged.
Text AssistantMessageStore::resolve(const Text& messageId) const {
  const auto found = aliases_.find(messageId);
  return found == aliases_.end() ? messageId : found->second;
}

// Ties a reply stream to a message that must already be in the store. The message is emptied and
// marked as streaming, then pieces, failure and end arrive through the listener. onError is also
// called for an unknown message or when the setup throws.
void AssistantMessageStore::startStreaming(const Text& messageId, std::shared_ptr<ReplyStream> stream,
                                           std::function<void()> onComplete,
                                           std::function<void(const std::string&)> onError) {
  try {
    const std::optional<AssistantMessage> message = getMessage(messageId);
    if (!message) {
      onError("Message not found");
      return;
    }
    // A fresh buffer keeps text from an earlier attempt at the same message out of this one.
    buffers_.insert_or_assign(messageId, Text());
    updateMessage(copied(*message, [](AssistantMessageFields& f) {
      f.content.clear();
      f.isStreaming = true;
      f.status = MessageStatus::streaming;
    }));
    auto silence = std::make_shared<QTimer>();
    silence->setSingleShot(true);
    silence->setInterval(silenceBound_);
    // The entry is found by the stream itself, wherever its message moved.
    auto self = std::make_shared<ReplyStream*>(stream.get());
    // Gives the id the stream stands under now, or none once takeStream has removed it, which is
    // how late events are ignored. The bare pointer is used only for comparing, so the callbacks
    // do not keep the stream alive.
    const auto current = [this, self]() -> std::optional<Text> {
      for (const auto& [id, entry] : streams_) {
        if (entry.stream.get() == *self) return id;
      }
      return std::nullopt;
    };
    // Shared by the timeout and the stream's own failure. failStreaming takes the entry out, so
    // whichever comes second finds no id and onError runs once.
    const auto fail = [this, current, onError](const std::string& error) {
      const std::optional<Text> id = current();
      if (!id) return;
      streams_[*id].failed = true;
      failStreaming(*id, error);
      onError(error);
    };
    QObject::connect(silence.get(), &QTimer::timeout, &context_, [fail] { fail(kStreamingTimeout); });
    // The entry must be in place before listen, or a piece delivered during that call would find
    // no id and be lost.
    streams_.insert_or_assign(messageId, Stream{.stream = stream, .silence = silence, .failed = false});
    if (streamsChanged_) streamsChanged_();
    // Started before the first piece, so a stream that stays silent from the beginning also times
    // out.
    silence->start();
    stream->listen(ReplyStream::Listener{
        .piece =
            [this, current](const Text& piece) {
              const std::optional<Text> id = current();
              if (!id) return;
              // Each piece restarts the timer, so the bound limits the gap between pieces and not
              // the whole reply. With a bound of 30 seconds, pieces 20 seconds apart can go on for
              // minutes.
              streams_[*id].silence->start();
              appendStreamContent(*id, piece);
            },
        .failed = fail,
        .ended =
            [this, current, onComplete] {
              const std::optional<Text> id = current();
              if (!id || streams_[*id].failed) return;
              // The message is settled before onComplete runs, so the callback reads its final
              // state.
              completeStreaming(*id);
              onComplete();
            },
    });
    logging_.info("Started streaming for message " + toUtf8(messageId), kTag);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logError("Error starting streaming: ", error);
    onError(base::failure_message(error));
  }
}

void AssistantMessageStore::appendStreamContent(const Text& messageId, const Text& piece) {
  try {
    // The caller may still use the id from before a promotion.
    const Text id = resolve(messageId);
    Text& buffer = buffers_[id];
    buffer += piece;
    const std::optional<AssistantMessage> message = getMessage(id);
    if (!message) return;
    const AssistantMessage grown = copied(*message, [&](AssistantMessageFields& f) {
      // The buffer holds the whole text so far and replaces the content each time: "Hel" and then
      // "lo" give "Hello". Content that a promotion brought in is overwritten by the next piece.
      f.content = buffer;
      f.streamingText = buffer;
    });
    // Both maps are written here instead of through updateMessage, which would save the chat on
    // every piece.
    byId_.insert_or_assign(id, grown);
    const auto chat = byChat_.find(grown->chatId);
    if (chat == byChat_.end()) return;
    const auto found = std::find_if(chat->second.begin(), chat->second.end(),
                                    [&](const AssistantMessage& m) { return m->id == id; });
    if (found == chat->second.end()) return;
    *found = grown;
    lastUpdated_.insert_or_assign(grown->chatId, clock_.now());
    notifyChat(grown->chatId, chat->second);
    // A streaming message is left out of the save, so a piece that grows
    // one cannot change what is stored: the chat is written again only
    // when the growing message would be part of it.
    if (!grown->isStreaming) persistMessages(grown->chatId, chat->second);
  } catch (...) {
    logError("Error appending stream content: ", std::current_exception());
  }
}

// Removes what is held under the id: the entry, its buffer and the aliases that lead to it. The
// timer is stopped so it cannot fire later. The entry is returned uncancelled; completeStreaming
// and failStreaming cancel it after updating the message.
std::optional<AssistantMessageStore::Stream> AssistantMessageStore::takeStream(const Text& messageId) {
  std::optional<Stream> taken;
  if (const auto found = streams_.find(messageId); found != streams_.end()) {
    taken = std::move(found->second);
    streams_.erase(found);
  }
  buffers_.erase(messageId);
  std::erase_if(aliases_, [&](const auto& alias) { return alias.second == messageId; });
  if (taken && taken->silence) taken->silence->stop();
  return taken;
}

void AssistantMessageStore::completeStreaming(const Text& messageId) {
  try {
    const Text id = resolve(messageId);
    const std::optional<AssistantMessage> message = getMessage(id);
    // Taken out before watchers are told and before the cancel, so an event from either finds no
    // entry and cannot end the stream twice.
    const std::optional<Stream> stream = takeStream(id);
    if (message) {
      const TimePoint now = clock_.now();
      updateMessage(copied(*message, [&](AssistantMessageFields& f) {
        f.status = MessageStatus::complete;
        f.isStreaming = false;
        // The content already holds the full text by now, so the separate streaming text can go.
        f.streamingText.reset();
        f.streamEndTs = now;
        f.updatedAt = now;
      }));
    }
    if (stream && stream->stream) stream->stream->cancel();
    if (streamsChanged_) streamsChanged_();
    logging_.info("Completed streaming for message " + toUtf8(id), kTag);
  } catch (...) {
    logError("Error completing streaming: ", std::current_exception());
  }
}

void AssistantMessageStore::failStreaming(const Text& messageId, const std::string& error) {
  try {
    const Text id = resolve(messageId);
    const std::optional<AssistantMessage> message = getMessage(id);
    const std::optional<Stream> stream = takeStream(id);
    if (message) {
      // Only the status changes, so the text received before the failure stays in the message.
      updateMessage(copied(*message, [](AssistantMessageFields& f) { f.status = MessageStatus::failed; }));
      notifyChat((*message)->chatId, getMessages((*message)->chatId));
    }
    if (stream && stream->stream) stream->stream->cancel();
    if (streamsChanged_) streamsChanged_();
    logAssistantError(logging_, kTag, "Failed streaming for message " + toUtf8(id) + ": " + error);
  } catch (...) {
    logError("Error handling streaming failure: ", std::current_exception());
  }
}

// Applies a tool's progress to the last assistant message in the list that is still streaming.
// "Searching" without a type adds a loading state; a following SUCCESS turns that same state to
// done.
void AssistantMessageStore::handleToolStatus(const Text& chatId, const base::Json& object) {
  try {
    const auto chat = byChat_.find(chatId);
    if (chat == byChat_.end()) return;
    const MessageList& list = chat->second;
    const auto target = std::find_if(list.rbegin(), list.rend(), [&](const AssistantMessage& m) {
      return m->role == AssistantMessageRole::assistant && (m->isStreaming || streamHeld(m->id));
    });
    if (target == list.rend()) return;
    // A member that is not a string is treated as absent.
    const auto textOf = [&](std::string_view key) -> std::optional<std::string> {
      const auto found = object.find(key);
      if (found == object.end() || !found->is_string()) return std::nullopt;
      return found->get<std::string>();
    };
    const Text text = toText(textOf("status").value_or(""));
    const std::optional<std::string> type = textOf("status_type");
    std::vector<ToolState> states;
    if ((*target)->toolStates) states.assign((*target)->toolStates->begin(), (*target)->toolStates->end());
    // Searches from the end, so a result settles the loading state added last.
    const auto lastLoading = [&] {
      return std::find_if(states.rbegin(), states.rend(),
                          [](const ToolState& s) { return s->status == ToolStateStatus::loading; });
    };
    // No type means a tool has started. A finished state with the same text goes back to loading
    // instead of being listed twice.
    if (!type) {
      const auto found = std::find_if(states.begin(), states.end(), [&](const ToolState& s) {
        return s->message == text && s->status != ToolStateStatus::loading;
      });
      if (found != states.end()) *found = ToolState({.message = text, .status = ToolStateStatus::loading});
      else states.push_back(ToolState({.message = text, .status = ToolStateStatus::loading}));
    } else if (*type == "SUCCESS") {
      // Success keeps the text of the loading state; the incoming text is used only when no state
      // was loading.
      const auto found = lastLoading();
      if (found != states.rend()) *found = ToolState({.message = (*found)->message, .status = ToolStateStatus::done});
      else states.push_back(ToolState({.message = text, .status = ToolStateStatus::done}));
    } else if (*type == "ERROR") {
      // An error puts its own text in place of the loading one, so the reason is shown.
      const auto found = lastLoading();
      if (found != states.rend()) *found = ToolState({.message = text, .status = ToolStateStatus::error});
      else states.push_back(ToolState({.message = text, .status = ToolStateStatus::error}));
    }
    const AssistantMessage message = *target;
    updateMessage(copied(message, [&](AssistantMessageFields& f) { f.toolStates = List<ToolState>(std::move(states)); }));
  } catch (...) {
    logError("Error handling tool state: ", std::current_exception());
  }
}

void AssistantMessageStore::handleMessagesSaved(const Text& chatId, const std::vector<base::Json>& objects) {
  try {
    logging_.info("Handling messages saved for chat " + toUtf8(chatId) + ": " + std::to_string(objects.size()) +
                      " messages",
                  kTag);
    std::vector<AssistantMessage> saved;
    for (const base::Json& object : objects) {
      // All objects are read before any is applied, so one that cannot be read leaves the chat
      // unchanged.
      Decoded<AssistantMessage> message = assistantMessageFromJson(object, ids_);
      if (!message.ok()) throw std::runtime_error(message.failure().message());
      saved.push_back(std::move(message).value());
    }
    const MessageList list = getMessages(chatId);
    for (const AssistantMessage& message : saved) promoteOptimisticMessage(message, list);
  } catch (...) {
    logError("Error handling messages saved: ", std::current_exception());
  }
}

// Finds the local message that a saved one stands for and replaces it. It tries the same id and
// role first, then an optimistic message with matching text, then the only optimistic one of that
// role.
void AssistantMessageStore::promoteOptimisticMessage(const AssistantMessage& saved, const MessageList& list) {
  try {
    const AssistantMessage* match = nullptr;
    for (const AssistantMessage& m : list) {
      if (m->id == saved->id && m->role == saved->role) {
        match = &m;
        break;
      }
    }
    if (!match) {
      for (const AssistantMessage& m : list) {
        if (m->isOptimistic && m->role == saved->role && messagesMatch(m, saved)) {
          match = &m;
          break;
        }
      }
    }
    if (!match) {
      const AssistantMessage* only = nullptr;
      int count = 0;
      for (const AssistantMessage& m : list) {
        if (m->isOptimistic && m->role == saved->role) {
          only = &m;
          ++count;
        }
      }
      // With two candidates there is no telling which one was saved, so the message is left
      // unmatched rather than swapped for the wrong one.
      if (count == 1) match = only;
    }
    // An unmatched message is not added here; syncFromBackend is what adds messages known only to
    // the server.
    if (!match) return;
    // The list given is a copy taken before: the match's present state is
    // the store's.
    const AssistantMessage local = getMessage((*match)->id).value_or(*match);
    // The saved fields are the base. Local times fill only the gaps, while the tool states are
    // taken from the local message.
    const AssistantMessage merged = copied(saved, [&](AssistantMessageFields& f) {
      // The message goes on streaming only if it was doing so locally and either the saved status
      // or a held stream agrees.
      f.isStreaming = local->isStreaming && (saved->status == MessageStatus::streaming || streamHeld(local->id));
      f.streamingText = local->isStreaming ? local->streamingText : std::nullopt;
      if (!f.createdAt) f.createdAt = local->createdAt;
      if (!f.updatedAt) f.updatedAt = local->updatedAt;
      if (!f.streamEndTs) f.streamEndTs = local->streamEndTs;
      if (!f.sentTs) f.sentTs = local->sentTs;
      f.toolStates = local->toolStates;
    });
    replaceMessage(local->id, merged);
    logging_.info("Promoted optimistic message " + toUtf8(local->id) + " to real message " + toUtf8(saved->id), kTag);
  } catch (...) {
    logError("Error promoting optimistic message: ", std::current_exception());
  }
}

// Carries a running stream and its buffer over to a new id. The alias lets calls that still use
// the old id, such as appendStreamContent, reach the new one.
void AssistantMessageStore::moveStream(const Text& from, const Text& to) {
  if (const auto found = streams_.find(from); found != streams_.end()) {
    Stream moved = std::move(found->second);
    streams_.erase(found);
    streams_.insert_or_assign(to, std::move(moved));
  }
  if (const auto found = buffers_.find(from); found != buffers_.end()) {
    Text moved = std::move(found->second);
    buffers_.erase(found);
    buffers_.insert_or_assign(to, std::move(moved));
  }
  aliases_.insert_or_assign(from, to);
}

void AssistantMessageStore::replaceMessage(const Text& oldId, const AssistantMessage& message) {
  try {
    const auto chat = byChat_.find(message->chatId);
    // Without a list for the chat nothing changes, not even the index.
    if (chat == byChat_.end()) return;
    MessageList& list = chat->second;
    const auto found = std::find_if(list.begin(), list.end(), [&](const AssistantMessage& m) { return m->id == oldId; });
    if (found != list.end()) *found = message;
    // The old id is erased before the new one is written; the other way round, a message that
    // keeps its id would vanish from the index.
    byId_.erase(oldId);
    byId_.insert_or_assign(message->id, message);
    if (oldId != message->id) moveStream(oldId, message->id);
    lastUpdated_.insert_or_assign(message->chatId, clock_.now());
    const MessageList current = list;
    persistMessages(message->chatId, current);
    notifyChat(message->chatId, current);
  } catch (...) {
    logError("Error replacing message: ", std::current_exception());
  }
}

// Merges the server's list into the local one. Local messages the server does not list are kept,
// so an empty server list deletes nothing.
void AssistantMessageStore::syncFromBackend(const Text& chatId, const MessageList& server) {
  try {
    const MessageList local = getMessages(chatId);
    MessageList merged;
    std::vector<Text> matched;
    const auto isMatched = [&](const Text& id) { return std::find(matched.begin(), matched.end(), id) != matched.end(); };
    for (const AssistantMessage& m : local) {
      if (!m->isOptimistic) {
        const bool onServer =
            std::any_of(server.begin(), server.end(), [&](const AssistantMessage& s) { return s->id == m->id; });
        // A confirmed message the server also has is left out here, and the server's version is
        // added further down.
        if (!onServer) merged.push_back(m);
        continue;
      }
      const AssistantMessage* partner = nullptr;
      for (const AssistantMessage& s : server) {
        if (messagesMatch(m, s)) {
          partner = &s;
          break;
        }
      }
      // A settled local reply whose text matches nothing is paired with the server's only
      // unmatched reply. If two are left, the local one stays as it is.
      if (!partner && m->role == AssistantMessageRole::assistant && !m->isStreaming) {
        const AssistantMessage* only = nullptr;
        int count = 0;
        for (const AssistantMessage& s : server) {
          if (s->role == AssistantMessageRole::assistant && !isMatched(s->id)) {
            only = &s;
            ++count;
          }
        }
        if (count == 1) partner = only;
      }
      if (!partner) {
        merged.push_back(m);
        continue;
      }
      // The server's version wins; local times only fill what it lacks.
      merged.push_back(copied(*partner, [&](AssistantMessageFields& f) {
        f.isStreaming = m->isStreaming && (*partner)->status == MessageStatus::streaming;
        f.streamingText = m->isStreaming ? m->streamingText : std::nullopt;
        if (!f.sentTs) f.sentTs = m->sentTs;
        if (!f.createdAt) f.createdAt = m->createdAt;
        if (!f.updatedAt) f.updatedAt = m->updatedAt;
        if (!f.streamEndTs) f.streamEndTs = m->streamEndTs;
      }));
      matched.push_back((*partner)->id);
      if (m->id != (*partner)->id) moveStream(m->id, (*partner)->id);
    }
    for (const AssistantMessage& s : server) {
      if (isMatched(s->id)) continue;
      // Guards against a second row for an id that the local part has already put into the merged
      // list.
      if (std::any_of(merged.begin(), merged.end(), [&](const AssistantMessage& m) { return m->id == s->id; })) continue;
      merged.push_back(s);
    }
    std::stable_sort(merged.begin(), merged.end(), compareMessages);
    // The old ids leave the index before the merged ones enter, as the two sets overlap.
    for (const AssistantMessage& m : local) byId_.erase(m->id);
    for (const AssistantMessage& m : merged) byId_.insert_or_assign(m->id, m);
    byChat_[chatId] = merged;
    lastUpdated_.insert_or_assign(chatId, clock_.now());
    persistMessages(chatId, merged);
    notifyChat(chatId, merged);
    logging_.info("Synced " + std::to_string(server.size()) + " backend messages for chat " + toUtf8(chatId) +
                      ", total: " + std::to_string(merged.size()),
                  kTag);
  } catch (...) {
    logError("Error syncing from backend: ", std::current_exception());
  }
}

// Moves a chat to a new id using the messages the caller gives. Whatever the store held under
// either id is replaced by them.
void AssistantMessageStore::migrateMessages(const Text& oldChatId, const Text& newChatId, const MessageList& messages) {
  try {
    MessageList moved;
    for (const AssistantMessage& m : messages) {
      moved.push_back(copied(m, [&](AssistantMessageFields& f) { f.chatId = newChatId; }));
    }
    // Watchers of the old chat follow to the new id only when nobody watches that one yet;
    // otherwise they stay where they are.
    const bool newWatched =
        std::any_of(watchers_.begin(), watchers_.end(), [&](const auto& e) { return e.second.first == newChatId; });
    if (!newWatched) {
      for (auto& [watch, entry] : watchers_) {
        if (entry.first == oldChatId) entry.first = newChatId;
      }
    }
    if (const auto found = byChat_.find(oldChatId); found != byChat_.end()) {
      // The moved messages keep their ids, so the old entries must be erased before the new ones
      // are inserted, or the index would lose them.
      for (const AssistantMessage& m : found->second) byId_.erase(m->id);
      byChat_.erase(found);
    }
    lastUpdated_.erase(oldChatId);
    removeChatKeys(oldChatId);
    // Streams are keyed by message id and need no move: the next piece reads the new chat id from
    // the message indexed here.
    for (const AssistantMessage& m : moved) byId_.insert_or_assign(m->id, m);
    byChat_[newChatId] = moved;
    lastUpdated_.insert_or_assign(newChatId, clock_.now());
    persistMessages(newChatId, moved);
    notifyChat(newChatId, moved);
    logging_.info("Migrated " + std::to_string(moved.size()) + " messages from " + toUtf8(oldChatId) + " → " +
                      toUtf8(newChatId),
                  kTag);
  } catch (...) {
    logError("Error migrating messages: ", std::current_exception());
  }
}

}  // namespace app
