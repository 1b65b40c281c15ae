#include "app/history/session_details_model.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/history/history_formats.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/ratings/session_rating_dialogs.h"
#include "app/shell/controls/app_snackbar.h"
#include "base/unicode.h"

namespace app {

SessionDetailsModel::SessionDetailsModel(DareduzivSession session, std::optional<Text> query,
                                         DareduzivRatingLookup& lookup, AppSnackbar& snackbar,
                                         SessionRatingDialogs* dialogs, QObject* parent)
    : QObject(parent),
      session_(std::move(session)),
      lookup_(lookup),
      lookupAlive_(lookup.liveness()),
      snackbar_(snackbar),
      dialogs_(dialogs) {
  if (query) query_ = QString::fromStdU32String(Text(base::unicode::strip(*query)));
  const std::string id = toUtf8(session_->sessionId);
  listener_ = lookup_.listen([this, id](const std::string& settled, const DareduzivRatingValue& value) {
    if (settled == id) take(value);
  });
  if (dialogs_) {
    // The submitter dropped the stored rating; read it again.
    connect(dialogs_.data(), &SessionRatingDialogs::rated, this, [this](const QString& rated) {
      if (rated == sessionId()) read();
    });
  }
  read();
}

SessionDetailsModel::~SessionDetailsModel() {
  if (*lookupAlive_) lookup_.unlisten(listener_);
}

void SessionDetailsModel::read() {
  if (*lookupAlive_) take(lookup_.read(toUtf8(session_->sessionId)));
}

void SessionDetailsModel::take(const DareduzivRatingValue& value) {
  switch (value.kind) {
    case DareduzivRatingValue::Kind::loading:
      return;
    case DareduzivRatingValue::Kind::data:
      rating_ = value.rating;
      failed_ = false;
      break;
    case DareduzivRatingValue::Kind::error:
      // The last rating shown stays.
      failed_ = true;
      break;
  }
  emit ratingChanged();
}

QString SessionDetailsModel::dateTime() const { return formatSessionDateTime(session_->timestamp); }
QString SessionDetailsModel::duration() const { return formatShortDuration(session_->durationMs); }
QString SessionDetailsModel::words() const { return formatWordCount(session_->wordCount); }

QString SessionDetailsModel::ratingSentiment() const {
  return rating_ ? sentimentName((*rating_)->sentiment) : QString();
}

QString SessionDetailsModel::ratingText() const {
  if (!rating_) return QStringLiteral("How was this dictation?");
  return QStringLiteral("You rated this dictation ") +
         ((*rating_)->sentiment == DareduzivSentiment::positive ? QStringLiteral("good") : QStringLiteral("needs work"));
}

QString SessionDetailsModel::resolution() const {
  if (!rating_ || !(*rating_)->resolution) return QString();
  return QString::fromStdU32String(*(*rating_)->resolution);
}

void SessionDetailsModel::copyTranscript() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(transcript());
  snackbar_.showSuccess("Copied to clipboard");
}

void SessionDetailsModel::rate() {
  if (dialogs_) dialogs_->rate(sessionId(), QStringLiteral("SessionDetailsScreen"));
}

}  // namespace app
