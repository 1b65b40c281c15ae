/*
 * Presents the assistant's chat state, chats and messages to QML as strings, maps and signals, and
 * turns QML calls into chat actions. Changes arrive through listeners on the orchestrator and its
 * message store, which refresh the cached fields and emit the matching notify signals. Actions
 * that wait on the server are spawned as coroutines. The view state in deps_ is the source for the
 * active chat, and sync() moves the message watch over whenever that chat differs from the watched
 * one. Listeners and tasks share the alive_ flag and check it before they touch the model again.
 */
#include "app/account/assistant/assistant_panel_model.h"

#include <exception>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>

#include "app/account/assistant/assistant_chat_api.h"
#include "app/account/assistant/assistant_markdown.h"
#include "app/account/assistant/assistant_screen_rules.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/store/enums/enum_table.h"
#include "app/store/records/clock.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr char kFeedbackFailed[] = "Failed to submit feedback";

// Text is UTF-32 and QString is UTF-16: a character outside the basic plane is one unit in Text
// but two in QString, so lengths and offsets can't be carried from one to the other.
QString qtext(TextView text) { return QString::fromStdU32String(std::u32string(text)); }
Text text(const QString& value) { return value.toStdU32String(); }

template <class E>
QString nameOf(E member) {
  // The size is passed on because a string_view need not end in a null character.
  const std::string_view name = memberName(member);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// QML gets the optional mark as a number: none is -1, false is 0, true is 1. markFrom reverses
// this and reads any negative number as none and any other number but 1 as false.
int markOf(const std::optional<bool>& mark) { return mark ? (*mark ? 1 : 0) : -1; }
std::optional<bool> markFrom(int mark) {
  if (mark < 0) return std::nullopt;
  return mark == 1;
}

// Builds the map one QML row reads. The shown text of a reply is also parsed into Markdown blocks,
// while a user's own message gets an empty block list and stays plain text. The feedback reason
// and comment come from the stored message, not from the bubble.
QVariantMap bubbleMap(const AssistantMessage& message) {
  const AssistantBubble bubble = assistantBubble(message);
  QVariantList steps;
  for (const ToolState& step : bubble.toolSteps) {
    steps.push_back(QVariantMap{{"text", qtext(step->message)},
                                {"status", nameOf(step->status)}});
  }
  const QString shown = qtext(bubble.shownText);
  return QVariantMap{
      {"id", qtext(bubble.id)},
      {"fromUser", bubble.fromUser},
      {"text", shown},
      {"blocks", bubble.fromUser ? QVariantList() : assistantMarkdownVariant(assistantMarkdownBlocks(shown))},
      {"copyText", qtext(bubble.copyText)},
      {"streaming", bubble.streaming},
      {"failed", bubble.failed},
      {"showsActions", bubble.showsActions},
      {"offersRegenerate", bubble.offersRegenerate},
      {"helpful", markOf(bubble.helpful)},
      {"feedbackReason", message->feedbackCategory ? qtext(*message->feedbackCategory) : QString()},
      {"feedbackComment", message->feedback ? qtext(*message->feedback) : QString()},
      {"toolSteps", steps},
  };
}

}  // namespace

QStringList assistantFeedbackReasons() {
  return {"Medically incorrect or unsafe", "Missing information", "Not specific to my specialty",
          "Poorly written response",       "Not relevant to my question", "Other"};
}

AssistantPanelModel::AssistantPanelModel(AssistantPanelDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  AssistantOrchestrator& orchestrator = deps_.actions.orchestrator();
  // The listeners below tell of later changes, so the current state has to be read here first.
  state_ = orchestrator.state();
  // The controller keeps its listeners for good: each checks that the
  // model is still there.
  const std::shared_ptr<bool> alive = alive_;
  orchestrator.onState([this, alive](const AssistantChatState& state) {
    if (!*alive) return;
    followState(state);
  });
  orchestrator.onChats([this, alive](const std::vector<AssistantChat>& chats) {
    if (!*alive) return;
    chats_ = chats;
    chatsLoaded_ = true;
    emit chatsChanged();
    // A promotion moves the active chat to the server's id.
    sync();
  });
  // input() depends on whether the store has active streams, so a stream starting or ending must
  // make QML read canSend and isGenerating again.
  orchestrator.store().onStreamsChanged([this, alive] {
    if (!*alive) return;
    emit changed();
  });
  // A chat may already be active when the model is made; without this call its messages would wait
  // for the next sync().
  watchActiveChat();
}

// The flag is lowered first, which silences the listeners the orchestrator still holds and any
// task still awaiting, since they hold copies of the same shared pointer. The orchestrator and its
// store are used here, so they must outlive the model.
AssistantPanelModel::~AssistantPanelModel() {
  *alive_ = false;
  AssistantMessageStore& store = deps_.actions.orchestrator().store();
  store.onStreamsChanged({});
  if (watch_ != 0) store.unwatch(watch_);
}

QString AssistantPanelModel::view() const { return nameOf(deps_.view.view); }

QString AssistantPanelModel::activeChatId() const {
  return deps_.view.activeChatId ? qtext(*deps_.view.activeChatId) : QString();
}

// The order of the checks decides the result. A running retry hides an earlier failure, and a
// failure shows only while the list is empty: with failedChat_ equal to the watched chat and two
// messages listed, the result is "list".
QString AssistantPanelModel::messagesState() const {
  if (!watchedChat_) return QStringLiteral("none");
  if (retrying_ || !messagesLoaded_) return QStringLiteral("loading");
  if (failedChat_ == watchedChat_ && messageList_.empty()) return QStringLiteral("failed");
  const bool loadingChat = state_ && (*state_)->state == ChatState::loading && (*state_)->chatId == watchedChat_;
  return loadingChat && messageList_.empty() ? QStringLiteral("loading") : QStringLiteral("list");
}

// A published list wins over a failed load, so chatsFailed_ needn't be cleared when a list comes.
QString AssistantPanelModel::chatsState() const {
  if (chatsLoaded_) return QStringLiteral("list");
  return chatsFailed_ ? QStringLiteral("failed") : QStringLiteral("loading");
}

// Compares the old state with the new one, so both flags must be worked out before state_ is
// overwritten. Going from loading to networkError for the same chat marks that chat as failed; a
// networkError that follows any other state, such as a failed send, does not.
void AssistantPanelModel::followState(const AssistantChatState& next) {
  // Only the end of a load leaves the loading state, so an error right
  // after it is that load's.
  const bool loadFailed = state_ && (*state_)->state == ChatState::loading && next->state == ChatState::networkError &&
                          next->chatId && (*state_)->chatId == next->chatId;
  const bool wasLoading = state_ && (*state_)->state == ChatState::loading;
  state_ = next;
  if (loadFailed) {
    failedChat_ = next->chatId;
  } else if (next->state == ChatState::loading && next->chatId == failedChat_) {
    // A new load of the failed chat withdraws the failure, so the view shows loading again.
    failedChat_.reset();
  }
  // messagesState() reads state_, so entering or leaving the loading state must notify even though
  // the messages themselves are unchanged.
  if (loadFailed || wasLoading || next->state == ChatState::loading) emit messagesChanged();
  sync();
}

QVariantList AssistantPanelModel::chats() const {
  QVariantList rows;
  // Read once, so that all rows have their time labels worked out against the same moment.
  const TimePoint now = deps_.clock.now();
  for (const AssistantChat& chat : filterChats(chats_, deps_.view.searchQuery)) {
    rows.push_back(QVariantMap{{"id", qtext(chat->id)},
                               {"title", qtext(displayTitle(chat))},
                               {"timeLabel", qtext(chatTimeLabel(chat, now))},
                               {"active", deps_.view.activeChatId == chat->id}});
  }
  return rows;
}

QString AssistantPanelModel::searchQuery() const { return qtext(deps_.view.searchQuery); }

void AssistantPanelModel::setSearchQuery(const QString& query) {
  // Setting the same text again emits nothing, which keeps a two-way binding in QML from echoing.
  if (text(query) == deps_.view.searchQuery) return;
  deps_.view.searchQuery = text(query);
  emit chatsChanged();
}

// The query is stored as typed, but one of spaces alone does not count as a search.
bool AssistantPanelModel::searchActive() const { return !base::unicode::strip(deps_.view.searchQuery).empty(); }

AssistantInputState AssistantPanelModel::input() const {
  return assistantInputState(state_, deps_.actions.orchestrator().store().hasActiveStreams());
}

std::optional<AssistantMessage> AssistantPanelModel::message(const QString& messageId) const {
  return deps_.actions.orchestrator().store().getMessage(text(messageId));
}

void AssistantPanelModel::sync() {
  // Also true after a promotion, when the same conversation goes on under a new id: the old id's
  // watch is dropped and the new id's list is awaited.
  if (deps_.view.activeChatId != watchedChat_) watchActiveChat();
  emit changed();
}

// Drops the old watch and starts one for the active chat, if there is one. A watch_ of 0 means no
// watch is held. The fields are reset before watchChat is called, so a list delivered during that
// call is not wiped.
void AssistantPanelModel::watchActiveChat() {
  AssistantMessageStore& store = deps_.actions.orchestrator().store();
  if (watch_ != 0) store.unwatch(watch_);
  watch_ = 0;
  watchedChat_ = deps_.view.activeChatId;
  messagesLoaded_ = false;
  retrying_ = false;
  messageList_.clear();
  messages_.clear();
  if (watchedChat_) {
    const std::shared_ptr<bool> alive = alive_;
    watch_ = store.watchChat(*watchedChat_, [this, alive](const MessageList& list) {
      if (!*alive) return;
      publishMessages(list);
    });
  }
  emit messagesChanged();
}

void AssistantPanelModel::publishMessages(const MessageList& list) {
  messagesLoaded_ = true;
  messageList_ = listedAssistantMessages(list);
  // An empty list does not clear the failure, because a chat whose load failed may have nothing
  // else to show.
  if (!messageList_.empty() && failedChat_ == watchedChat_) failedChat_.reset();
  messages_.clear();
  for (const AssistantMessage& listed : messageList_) messages_.push_back(bubbleMap(listed));
  emit messagesChanged();
}

bool AssistantPanelModel::maySend(const QString& value, bool sending) const {
  return composerMaySend(text(value), input(), sending);
}

void AssistantPanelModel::send(const QString& value) {
  Text trimmed(base::unicode::strip(text(value)));
  if (trimmed.empty()) {
    // Nothing is sent for blank text, but the signal still goes out, since the caller is promised
    // a sendEnded for every send.
    emit sendEnded();
    return;
  }
  // The lambda only starts the member coroutine and hands it the text by value, so the text lives
  // in the coroutine's own frame across its awaits.
  deps_.tasks.spawn([this, trimmed = std::move(trimmed)]() mutable { return sendTask(std::move(trimmed)); });
}

QCoro::Task<> AssistantPanelModel::sendTask(Text message) {
  // The flag is copied into the coroutine's frame before the first await. Reading alive_ through
  // the model afterwards would touch a destroyed object if the model had gone meanwhile.
  const std::shared_ptr<bool> alive = alive_;
  try {
    co_await deps_.actions.sendMessage(std::move(message));
  } catch (...) {
    // The controller logged it and shows it in its state.
  }
  if (!*alive) co_return;
  sync();
  emit sendEnded();
}

// The orchestrator forgets the account first, and the model's own fields are cleared afterwards,
// so anything its listeners stored during those calls is cleared too. The closing sync() drops the
// watch on the old chat.
void AssistantPanelModel::accountEnded() {
  deps_.actions.orchestrator().endAccount();
  deps_.actions.startNewChat();
  deps_.view.searchQuery.clear();
  chats_.clear();
  chatsLoaded_ = false;
  chatsFailed_ = false;
  chatsRequested_ = false;
  // Makes a load still under way stale: if it started as number 1, the counter is now 2 and its
  // failure is ignored.
  ++chatsLoad_;
  failedChat_.reset();
  emit chatsChanged();
  sync();
}

void AssistantPanelModel::startNewChat() {
  deps_.actions.startNewChat();
  sync();
}

void AssistantPanelModel::toggleHistory() {
  // Taken before the toggle, so it tells of the view being left; closing the history starts no
  // load.
  const bool opening = deps_.view.view != AssistantPopupView::history;
  deps_.actions.toggleHistory();
  // The history's list follows the controller's from its first showing.
  if (opening) loadChats();
  sync();
}

// The account's list is asked for once. A failed load shows the history's
// failed state until the controller publishes a list: left loading, the
// history would show a spinner for a load that no longer runs.
void AssistantPanelModel::loadChats() {
  if (chatsRequested_) return;
  chatsRequested_ = true;
  const std::uint64_t load = ++chatsLoad_;
  AssistantOrchestrator* orchestrator = &deps_.actions.orchestrator();
  deps_.tasks.spawn([this, alive = alive_, orchestrator, load]() -> QCoro::Task<> {
    bool failed = false;
    try {
      co_await orchestrator->loadChats();
    } catch (...) {
      // Logged by the controller.
      failed = true;
    }
    if (!*alive || load != chatsLoad_) co_return;
    // A list the controller published meanwhile stands.
    if (!failed || chatsLoaded_) co_return;
    chatsFailed_ = true;
    emit chatsChanged();
  });
}

void AssistantPanelModel::selectChat(const QString& chatId) {
  deps_.actions.selectChat(text(chatId));
  sync();
}

void AssistantPanelModel::deleteChat(const QString& chatId) {
  deps_.tasks.spawn([this, id = text(chatId)]() mutable { return deleteTask(std::move(id)); });
}

QCoro::Task<> AssistantPanelModel::deleteTask(Text chatId) {
  const std::shared_ptr<bool> alive = alive_;
  try {
    co_await deps_.actions.deleteChat(std::move(chatId));
  } catch (...) {
    // Logged by the controller; the chat stays in the list.
  }
  if (*alive) sync();
}

void AssistantPanelModel::regenerate(const QString& messageId) {
  deps_.tasks.spawn([this, id = text(messageId)]() mutable { return regenerateTask(std::move(id)); });
}

QCoro::Task<> AssistantPanelModel::regenerateTask(Text messageId) {
  const std::shared_ptr<bool> alive = alive_;
  try {
    co_await deps_.actions.regenerateMessage(std::move(messageId));
  } catch (...) {
    // The controller's state tells it.
  }
  if (*alive) sync();
}

void AssistantPanelModel::retryFetch() {
  if (!deps_.view.activeChatId || retrying_) return;
  // The flag belongs to the watched chat, so it is raised only when that is the chat being
  // retried. While it is up, further retries are turned away.
  if (watchedChat_ == deps_.view.activeChatId) {
    retrying_ = true;
    emit messagesChanged();
  }
  deps_.tasks.spawn([this, id = *deps_.view.activeChatId]() mutable { return retryTask(std::move(id)); });
}

QCoro::Task<> AssistantPanelModel::retryTask(Text chatId) {
  const std::shared_ptr<bool> alive = alive_;
  bool failed = false;
  try {
    // The id is passed as a copy because it is compared again after the await.
    auto retrying = deps_.actions.retryFetchMessages(chatId);
    co_await std::move(retrying);
  } catch (...) {
    // Logged by the controller.
    failed = true;
  }
  if (!*alive) co_return;
  // Its list came with the retry, empty or not; a refused one leaves the
  // chat failed.
  if (!failed && failedChat_ == chatId) failedChat_.reset();
  // The user may have switched chats during the retry. watchActiveChat() has then reset the flag
  // already, and a retry running for the new chat must keep its own.
  if (watchedChat_ == chatId) retrying_ = false;
  emit messagesChanged();
  sync();
}

void AssistantPanelModel::copyReply(const QString& messageId) {
  // Looked up in the store by id, so the text copied is the message as it stands now, not as it
  // was when the row was built.
  const std::optional<AssistantMessage> reply = message(messageId);
  if (!reply) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(qtext(assistantBubble(*reply).copyText));
  }
}

void AssistantPanelModel::openLink(const QString& href) {
  if (deps_.links == nullptr || !assistantLinkOpenable(href)) return;
  openExternalLink(*deps_.links, href);
}

QString AssistantPanelModel::quickFeedbackStep(int mark, bool helpful) const {
  // The app:: prefix is needed because the member function of the same name hides the free one
  // that makes the decision.
  switch (app::quickFeedbackStep(markFrom(mark), helpful)) {
    case QuickFeedbackStep::nothing: return QStringLiteral("nothing");
    case QuickFeedbackStep::openDialog: return QStringLiteral("openDialog");
    case QuickFeedbackStep::submit: return QStringLiteral("submit");
  }
  return QStringLiteral("nothing");
}

// A message the store does not hold gives -1, the same as one without a mark.
int AssistantPanelModel::storedMark(const QString& messageId) const {
  const std::optional<AssistantMessage> reply = message(messageId);
  return reply ? markOf((*reply)->goodResponse) : -1;
}

void AssistantPanelModel::submitQuickFeedback(const QString& messageId, bool helpful) {
  std::optional<AssistantMessage> reply = message(messageId);
  if (!reply) {
    emit quickFeedbackEnded(messageId, false, helpful);
    return;
  }
  deps_.tasks.spawn([this, reply = std::move(*reply), helpful]() mutable {
    return quickFeedbackTask(std::move(reply), helpful);
  });
}

// Takes its own reply, so the id is still there for the signal after the await. The mark is sent
// without comment or reason.
QCoro::Task<> AssistantPanelModel::quickFeedbackTask(AssistantMessage reply, bool helpful) {
  const std::shared_ptr<bool> alive = alive_;
  bool ok = true;
  try {
    co_await deps_.actions.submitFeedback(reply->chatId, std::nullopt, std::nullopt, helpful, reply->id);
  } catch (...) {
    ok = false;
  }
  // The snackbar and the signal are both reached through the model, so the check must come before
  // either.
  if (!*alive) co_return;
  if (!ok) deps_.snackbar.showError(kFeedbackFailed);
  emit quickFeedbackEnded(qtext(reply->id), ok, helpful);
}

// Returns whether a send was started, not whether it succeeded; that comes later with
// dialogFeedbackEnded. A false return means no signal will follow.
bool AssistantPanelModel::submitDialogFeedback(const QString& messageId, const QString& reason,
                                               const QString& comment) {
  if (reason.isEmpty()) {
    deps_.snackbar.show("Please select a reason", std::nullopt, AlertType::warning);
    return false;
  }
  std::optional<AssistantMessage> reply = message(messageId);
  if (!reply) {
    deps_.snackbar.showError(kFeedbackFailed);
    return false;
  }
  Text trimmed(base::unicode::strip(text(comment)));
  std::optional<Text> note;
  // A comment of spaces alone is sent as none rather than as an empty text.
  if (!trimmed.empty()) note = std::move(trimmed);
  deps_.tasks.spawn([this, reply = std::move(*reply), why = text(reason), note = std::move(note)]() mutable {
    return dialogFeedbackTask(std::move(reply), std::move(why), std::move(note));
  });
  return true;
}

QCoro::Task<> AssistantPanelModel::dialogFeedbackTask(AssistantMessage reply, Text reason,
                                                      std::optional<Text> comment) {
  const std::shared_ptr<bool> alive = alive_;
  bool ok = true;
  try {
    // Feedback from the dialog is always sent with the mark false, not helpful.
    co_await deps_.actions.submitFeedback(reply->chatId, std::move(comment), std::move(reason), false, reply->id);
  } catch (...) {
    ok = false;
  }
  if (!*alive) co_return;
  if (!ok) deps_.snackbar.showError(kFeedbackFailed);
  emit dialogFeedbackEnded(qtext(reply->id), ok);
}

}  // namespace app
