#pragma once
// Opening the history's rating dialog for one session (from a session
// card's thumb or the details' rating row): the session's stored rating is
// read through the rating lookup and waited for; a failed read is logged
// under the caller's tag and the dialog opens without a rating. The
// dialog model is handed to the screen that asked, while that screen is
// still there; it lives until the dialog closes. The run's ratings map is
// offered to QML as `ratings` (session id to "positive"/"negative").
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "app/macros/dareduziv_rating_lookup.h"
#include "app/ratings/rate_dareduziv_view_model.h"

namespace app {

class AppSnackbar;
class DetachedTasks;
class LoggingService;

// "positive", "negative" or "".
QString sentimentName(const std::optional<DareduzivSentiment>& sentiment);

class SessionRatingDialogs : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap ratings READ ratings NOTIFY ratingsChanged)
  Q_PROPERTY(QObject* dialog READ dialog NOTIFY dialogChanged)

 public:
  SessionRatingDialogs(DareduzivRatingLookup& lookup, SessionRatingsNotifier& ratings, RateDareduzivViewModel& viewModel,
                       AppSnackbar& snackbar, LoggingService& logging, DetachedTasks& tasks,
                       QObject* parent = nullptr);
  ~SessionRatingDialogs() override;

  QVariantMap ratings() const { return ratings_; }
  // The dialog shown; none while closed.
  QObject* dialog() const { return dialog_.get(); }

  // `tag` names the asker in the log ("SessionCard"); a dialog asked by
  // `asker` (a card) opens only while the asker is still there.
  Q_INVOKABLE void rate(const QString& sessionId, const QString& tag, QObject* asker = nullptr);
  QCoro::Task<> open(std::string sessionId, std::string tag, QPointer<QObject> asker = {});
  // Closing by any way but a submission.
  Q_INVOKABLE void dismiss();

 signals:
  void ratingsChanged();
  void dialogChanged();
  // A rating of the session was stored from the dialog.
  void rated(const QString& sessionId);

 private:
  QCoro::Task<DareduzivRatingValue> settled(std::string sessionId);
  void close();

  DareduzivRatingLookup& lookup_;
  SessionRatingsNotifier& notifier_;
  RateDareduzivViewModel& viewModel_;
  AppSnackbar& snackbar_;
  LoggingService& logging_;
  DetachedTasks& tasks_;
  QVariantMap ratings_;
  std::uint64_t ratingsListener_ = 0;
  std::unique_ptr<RateDareduzivDialogModel> dialog_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
