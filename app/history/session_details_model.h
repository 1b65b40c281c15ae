#pragma once
// The session details page's reading of one past dictation: its meta row,
// the whole transcript with the search query (when it was opened from a
// search) to mark, the copy to the clipboard, and the rating row, which
// watches the session's stored rating through the rating lookup and reads
// it again after a rating is stored from the dialog.
#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/store/records/history_records.h"
#include "app/ratings/session_rating_dialogs.h"
#include "app/store/records/rating_records.h"

namespace app {

class AppSnackbar;
class DareduzivRatingLookup;
struct DareduzivRatingValue;

class SessionDetailsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
  Q_PROPERTY(QString dateTime READ dateTime CONSTANT)
  Q_PROPERTY(QString duration READ duration CONSTANT)
  Q_PROPERTY(QString words READ words CONSTANT)
  Q_PROPERTY(QString transcript READ transcript CONSTANT)
  // The trimmed query to mark; "" for none.
  Q_PROPERTY(QString highlightQuery READ highlightQuery CONSTANT)
  // "positive", "negative" or "" (no rating, or none delivered yet).
  Q_PROPERTY(QString ratingSentiment READ ratingSentiment NOTIFY ratingChanged)
  Q_PROPERTY(QString ratingText READ ratingText NOTIFY ratingChanged)
  Q_PROPERTY(QString resolution READ resolution NOTIFY ratingChanged)
  Q_PROPERTY(bool ratingFailed READ ratingFailed NOTIFY ratingChanged)

 public:
  // `dialogs` may be none (the rating row then opens nothing).
  SessionDetailsModel(DareduzivSession session, std::optional<Text> query, DareduzivRatingLookup& lookup,
                      AppSnackbar& snackbar, SessionRatingDialogs* dialogs, QObject* parent = nullptr);
  ~SessionDetailsModel() override;

  QString sessionId() const { return QString::fromStdU32String(session_->sessionId); }
  QString dateTime() const;
  QString duration() const;
  QString words() const;
  QString transcript() const { return QString::fromStdU32String(session_->transcript); }
  QString highlightQuery() const { return query_; }
  QString ratingSentiment() const;
  QString ratingText() const;
  QString resolution() const;
  bool ratingFailed() const { return failed_; }

  // The whole transcript on the clipboard as plain text.
  Q_INVOKABLE void copyTranscript();
  Q_INVOKABLE void rate();

 signals:
  void ratingChanged();

 private:
  void read();
  void take(const DareduzivRatingValue& value);

  DareduzivSession session_;
  QString query_;
  DareduzivRatingLookup& lookup_;
  // The QML engine owns the model and ends after the services: the lookup
  // may be gone first.
  std::shared_ptr<const bool> lookupAlive_;
  AppSnackbar& snackbar_;
  QPointer<SessionRatingDialogs> dialogs_;
  std::optional<DareduzivRating> rating_;
  bool failed_ = false;
  std::uint64_t listener_ = 0;
};

}  // namespace app
