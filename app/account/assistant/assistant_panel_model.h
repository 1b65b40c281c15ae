#pragma once
// The assistant panel's model for its QML: the view shown, the active
// chat's listed messages as bubbles (their Markdown walked into blocks),
// the composer's input state, the history's filtered chats with their time
// labels and the search text; and the screen-side handlers: send, new
// chat, history toggle, select, delete, regenerate, retry, copy, links,
// the quick helpful marks and the feedback dialog's submit. It lives as
// long as the controller does; a handler still awaiting when it is gone
// touches nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include "app/account/assistant/assistant_chat_actions.h"

namespace app {

class AppSnackbar;
class DetachedTasks;
class UrlLauncherService;
class WallClock;

struct AssistantPanelDeps {
  AssistantChatActions& actions;
  AssistantViewState& view;
  AppSnackbar& snackbar;
  DetachedTasks& tasks;
  const WallClock& clock;
  // Links in replies open through it; without one they do nothing.
  UrlLauncherService* links = nullptr;
};

// The reasons the feedback dialog offers, in order, sent as written.
QStringList assistantFeedbackReasons();

class AssistantPanelModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString view READ view NOTIFY changed)
  Q_PROPERTY(bool hasActiveChat READ hasActiveChat NOTIFY changed)
  Q_PROPERTY(QString activeChatId READ activeChatId NOTIFY changed)
  // "none" without an active chat; "loading" until its list first comes,
  // while the controller loads a chat it holds no message of, and while a
  // retry runs; "failed" once that load failed (until a retry brings the
  // list); else "list".
  Q_PROPERTY(QString messagesState READ messagesState NOTIFY messagesChanged)
  // Maps: id, fromUser, text, blocks, copyText, streaming, failed,
  // showsActions, offersRegenerate, helpful (-1 none, 0 not, 1 helpful),
  // feedbackReason, feedbackComment (the stored ones, "" when none),
  // toolSteps (maps: text, status "loading", "done" or "error").
  Q_PROPERTY(QVariantList messages READ messages NOTIFY messagesChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY changed)
  // "loading" until the controller first publishes its chats, "failed"
  // when the history's load of them failed (the next showing of the
  // history asks again), then "list".
  Q_PROPERTY(QString chatsState READ chatsState NOTIFY chatsChanged)
  // Maps: id, title, timeLabel, active.
  Q_PROPERTY(QVariantList chats READ chats NOTIFY chatsChanged)
  Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY chatsChanged)
  Q_PROPERTY(bool searchActive READ searchActive NOTIFY chatsChanged)
  Q_PROPERTY(QStringList feedbackReasons READ feedbackReasons CONSTANT)

 public:
  explicit AssistantPanelModel(AssistantPanelDeps deps, QObject* parent = nullptr);
  ~AssistantPanelModel() override;

  QString view() const;
  bool hasActiveChat() const { return deps_.view.activeChatId.has_value(); }
  QString activeChatId() const;
  QString messagesState() const;
  QVariantList messages() const { return messages_; }
  bool canSend() const { return input().canSend; }
  bool isGenerating() const { return input().isGenerating; }
  QString chatsState() const;
  QVariantList chats() const;
  QString searchQuery() const;
  void setSearchQuery(const QString& query);
  bool searchActive() const;
  QStringList feedbackReasons() const { return assistantFeedbackReasons(); }

  // Whether the composer may send this text; `sending` is its own flag.
  Q_INVOKABLE bool maySend(const QString& text, bool sending) const;
  // The trimmed text sent; sendEnded follows whatever became of it.
  Q_INVOKABLE void send(const QString& text);
  Q_INVOKABLE void startNewChat();
  Q_INVOKABLE void toggleHistory();
  Q_INVOKABLE void selectChat(const QString& chatId);
  Q_INVOKABLE void deleteChat(const QString& chatId);
  Q_INVOKABLE void regenerate(const QString& messageId);
  // The failed chat's "Retry": its messages asked for again.
  Q_INVOKABLE void retryFetch();
  Q_INVOKABLE void copyReply(const QString& messageId);
  Q_INVOKABLE void openLink(const QString& href);
  // "nothing", "openDialog" or "submit", for a row whose mark is `mark`
  // (-1 none, 0 not helpful, 1 helpful).
  Q_INVOKABLE QString quickFeedbackStep(int mark, bool helpful) const;
  // Sends the mark; quickFeedbackEnded tells how it went (a failure shows
  // "Failed to submit feedback").
  Q_INVOKABLE void submitQuickFeedback(const QString& messageId, bool helpful);
  // The dialog's submit: without a reason "Please select a reason" and
  // nothing sent; dialogFeedbackEnded tells how a send went.
  Q_INVOKABLE bool submitDialogFeedback(const QString& messageId, const QString& reason, const QString& comment);
  // A reply's stored mark (-1 none, 0 not helpful, 1 helpful) and whether
  // the dialog opens in its update form.
  Q_INVOKABLE int storedMark(const QString& messageId) const;

  // The account signed out or expired: the panel goes back to a new chat,
  // nothing of that account's chats or search stays listed, and the next
  // showing of the history asks the server again.
  void accountEnded();

 signals:
  void changed();
  void messagesChanged();
  void chatsChanged();
  void sendEnded();
  void quickFeedbackEnded(const QString& messageId, bool ok, bool helpful);
  void dialogFeedbackEnded(const QString& messageId, bool ok);

 private:
  AssistantInputState input() const;
  std::optional<AssistantMessage> message(const QString& messageId) const;
  // After every action and every change the controller tells: follows the
  // active chat's list and tells the screens.
  void sync();
  void watchActiveChat();
  // The controller's new state: a load of a chat's messages that ends in
  // an error fails that chat's view.
  void followState(const AssistantChatState& next);
  // The history's first load of the chat list, unless one runs.
  void loadChats();
  void publishMessages(const MessageList& list);
  QCoro::Task<> sendTask(Text text);
  QCoro::Task<> deleteTask(Text chatId);
  QCoro::Task<> regenerateTask(Text messageId);
  QCoro::Task<> retryTask(Text chatId);
  QCoro::Task<> quickFeedbackTask(AssistantMessage reply, bool helpful);
  QCoro::Task<> dialogFeedbackTask(AssistantMessage reply, Text reason, std::optional<Text> comment);

  AssistantPanelDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<AssistantChatState> state_;
  std::vector<AssistantChat> chats_;
  bool chatsLoaded_ = false;
  bool chatsFailed_ = false;
  // Raised by each load of the chats and each end of an account: only the
  // latest load's failure is shown.
  std::uint64_t chatsLoad_ = 0;
  // The account's chat list was asked for (once, at the history's first
  // showing).
  bool chatsRequested_ = false;
  std::optional<Text> watchedChat_;
  std::uint64_t watch_ = 0;
  bool messagesLoaded_ = false;
  // The chat whose load of its messages failed, until they come.
  std::optional<Text> failedChat_;
  bool retrying_ = false;
  MessageList messageList_;
  QVariantList messages_;
};

}  // namespace app
