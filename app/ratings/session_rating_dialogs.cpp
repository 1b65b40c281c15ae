#include "app/ratings/session_rating_dialogs.h"

#include <QQmlEngine>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/engine_link/one_shot.h"
#include "app/macros/dareduziv_rating_lookup.h"

namespace app {

QString sentimentName(const std::optional<DareduzivSentiment>& sentiment) {
  if (!sentiment) return QString();
  return *sentiment == DareduzivSentiment::positive ? QStringLiteral("positive") : QStringLiteral("negative");
}

SessionRatingDialogs::SessionRatingDialogs(DareduzivRatingLookup& lookup, SessionRatingsNotifier& ratings,
                                           RateDareduzivViewModel& viewModel, AppSnackbar& snackbar,
                                           LoggingService& logging, DetachedTasks& tasks, QObject* parent)
    : QObject(parent), lookup_(lookup), notifier_(ratings), viewModel_(viewModel), snackbar_(snackbar),
      logging_(logging), tasks_(tasks) {
  const auto fill = [this](const std::map<Text, DareduzivSentiment>& map) {
    QVariantMap out;
    for (const auto& [id, sentiment] : map) out.insert(QString::fromStdU32String(id), sentimentName(sentiment));
    ratings_ = std::move(out);
    emit ratingsChanged();
  };
  fill(notifier_.state());
  ratingsListener_ = notifier_.listen(fill);
}

SessionRatingDialogs::~SessionRatingDialogs() {
  *alive_ = false;
  notifier_.unlisten(ratingsListener_);
}

void SessionRatingDialogs::rate(const QString& sessionId, const QString& tag, QObject* asker) {
  tasks_.spawn([this, alive = alive_, id = sessionId.toStdString(), tag = tag.toStdString(),
                asker = QPointer<QObject>(asker)]() -> QCoro::Task<> {
    if (!*alive) co_return;
    co_await open(id, tag, asker);
  });
}

QCoro::Task<DareduzivRatingValue> SessionRatingDialogs::settled(std::string sessionId) {
  const DareduzivRatingValue& now = lookup_.read(sessionId);
  if (now.kind != DareduzivRatingValue::Kind::loading) co_return now;
  const OneShot<DareduzivRatingValue> answer;
  const uiruntime::ListenerId listener =
      lookup_.listen([answer, sessionId](const std::string& id, const DareduzivRatingValue& value) {
        if (id == sessionId) answer.set(value);
      });
  auto waiting = answer.wait();
  DareduzivRatingValue value = co_await std::move(waiting);
  lookup_.unlisten(listener);
  co_return value;
}

QCoro::Task<> SessionRatingDialogs::open(std::string sessionId, std::string tag, QPointer<QObject> asker) {
  auto alive = alive_;
  const bool asked = !asker.isNull();
  auto reading = settled(sessionId);
  const DareduzivRatingValue value = co_await std::move(reading);
  if (!*alive) co_return;
  std::optional<DareduzivRating> existing;
  if (value.kind == DareduzivRatingValue::Kind::error) {
    const std::string error = value.failure ? toUtf8(value.failure->message()) : std::string("unknown");
    LogDetails details;
    details.error = std::make_exception_ptr(std::runtime_error(error));
    logging_.warning("Failed to load existing rating for session " + sessionId + ": " + error, tag, details);
  } else {
    existing = value.rating;
  }
  // The card that asked went away meanwhile.
  if (asked && asker.isNull()) co_return;
  if (dialog_) close();
  dialog_ = std::make_unique<RateDareduzivDialogModel>(toText(sessionId), std::move(existing), viewModel_, snackbar_,
                                                       tasks_);
  QQmlEngine::setObjectOwnership(dialog_.get(), QQmlEngine::CppOwnership);
  connect(dialog_.get(), &RateDareduzivDialogModel::closed, this, [this, id = QString::fromStdString(sessionId)](bool submitted) {
    // Out of the model's own signal before it goes.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    if (submitted) emit rated(id);
  });
  emit dialogChanged();
}

void SessionRatingDialogs::dismiss() {
  if (dialog_) dialog_->cancel();
}

void SessionRatingDialogs::close() {
  if (!dialog_) return;
  // The screen lets go of it first.
  RateDareduzivDialogModel* closing = dialog_.release();
  closing->closeShown();
  emit dialogChanged();
  closing->deleteLater();
}

}  // namespace app
