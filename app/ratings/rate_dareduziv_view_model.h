#pragma once
// The history's rating dialog: its title and submit label, the draft an
// existing rating opens with (the punctuation flag travels inside the
// comment), the sentiment row, and the submission through the one rating
// submitter (RateDareduzivViewModel, which keeps no state of its own).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "app/ratings/dareduziv_feedback.h"

namespace app {

class AppSnackbar;
class DetachedTasks;

// The draft of an existing rating: "Punctuation" alone or a comment that
// starts "Punctuation. " sets the flag; the categories are the rating's.
DareduzivFeedbackDraft draftOfRating(const std::optional<DareduzivRating>& rating);

class RateDareduzivViewModel {
 public:
  RateDareduzivViewModel(DareduzivRatingSubmitter& submitter, LoggingService& logging)
      : submitter_(submitter), logging_(logging) {}
  QCoro::Task<bool> submit(DareduzivRating rating, std::function<void(const std::string&)> onError);

 private:
  DareduzivRatingSubmitter& submitter_;
  LoggingService& logging_;
};

class RateDareduzivDialogModel : public QObject {
  Q_OBJECT
  // "positive", "negative" or "" before a choice.
  Q_PROPERTY(QString sentiment READ sentiment NOTIFY changed)
  Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString submitLabel READ submitLabel CONSTANT)
  Q_PROPERTY(bool updating READ updating CONSTANT)

 public:
  RateDareduzivDialogModel(Text sessionId, std::optional<DareduzivRating> existing, RateDareduzivViewModel& viewModel,
                           AppSnackbar& snackbar, DetachedTasks& tasks, QObject* parent = nullptr);
  ~RateDareduzivDialogModel() override;

  QString sentiment() const;
  bool submitting() const { return submitting_; }
  QString title() const;
  QString submitLabel() const;
  bool updating() const { return existing_.has_value(); }

  // The other thumb only; the one shown changes nothing.
  Q_INVOKABLE void chooseSentiment(const QString& sentiment);
  // The form's draft {categories: [wire keys], punctuationSelected, comment}.
  Q_INVOKABLE void submitDraft(const QVariantMap& draft);
  Q_INVOKABLE void cancel();
  // Hands the opening draft to the dialog's form model (a
  // RatingFeedbackFormModel).
  Q_INVOKABLE void applyInitialDraft(QObject* formModel) const;
  QCoro::Task<> submit(DareduzivFeedbackDraft draft);
  // The dialog went away (closing it by any way resolves false).
  void closeShown() { shown_ = false; }

 signals:
  void changed();
  // True only after a submission from the dialog.
  void closed(bool submitted);

 private:
  Text sessionId_;
  std::optional<DareduzivRating> existing_;
  RateDareduzivViewModel& viewModel_;
  AppSnackbar& snackbar_;
  DetachedTasks& tasks_;
  DareduzivFeedbackDraft initial_;
  std::optional<DareduzivSentiment> selected_;
  bool submitting_ = false;
  bool shown_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
