#pragma once
// The rating form's state for its QML control: the chips of the current
// sentiment, the comment (at most 6,000 characters, pasting included), the
// texts that depend on the sentiment and the submit rule.
#include <optional>

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "app/shell/controls/rating_feedback_rules.h"

namespace app {

class RatingFeedbackFormModel : public QObject {
  Q_OBJECT
  // "positive", "negative" or "" (not rated yet).
  Q_PROPERTY(QString sentiment READ sentiment WRITE setSentiment NOTIFY changed)
  Q_PROPERTY(bool submitting READ submitting WRITE setSubmitting NOTIFY changed)
  Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY changed)
  // Each chip a map {label, selected}.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  // The chips' labels, told only when they change (with the sentiment): a
  // view that draws one chip per label keeps its chips, and the keyboard
  // on one of them, through a toggle or a typed comment.
  Q_PROPERTY(QStringList chipLabels READ chipLabels NOTIFY chipLabelsChanged)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  Q_PROPERTY(int commentMaxLength READ commentMaxLength CONSTANT)

 public:
  explicit RatingFeedbackFormModel(QObject* parent = nullptr);

  // Read once, when the form is created.
  void setInitialDraft(const DareduzivFeedbackDraft& draft);
  // The same from a map {categories: [wire keys], punctuationSelected,
  // comment}, as the screens' models hand it over.
  Q_INVOKABLE void setInitialDraftMap(const QVariantMap& draft);

  QString sentiment() const;
  void setSentiment(const QString& sentiment);
  bool submitting() const { return submitting_; }
  void setSubmitting(bool submitting);
  QString comment() const { return choices_.comment(); }
  void setComment(const QString& comment);
  QVariantList chips() const;
  QStringList chipLabels() const;
  bool canSubmit() const { return choices_.canSubmit(sentiment_, submitting_); }
  QString caption() const;
  QString hint() const;
  int commentMaxLength() const { return kRatingCommentMaxLength; }

  Q_INVOKABLE void toggleChip(int index);
  // Emits submitted with the draft when canSubmit.
  Q_INVOKABLE void submit();
  DareduzivFeedbackDraft draft() const { return choices_.draft(sentiment_); }

 signals:
  void changed();
  void chipLabelsChanged();
  // {categories: [wire keys], punctuationSelected, comment}.
  void submitted(const QVariantMap& draft);

 private:
  std::optional<DareduzivSentiment> sentiment_;
  bool submitting_ = false;
  RatingFeedbackChoices choices_{DareduzivFeedbackDraft{}};
};

}  // namespace app
