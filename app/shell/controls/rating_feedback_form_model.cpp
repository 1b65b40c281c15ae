#include "app/shell/controls/rating_feedback_form_model.h"

#include <QStringList>

namespace app {

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

RatingFeedbackFormModel::RatingFeedbackFormModel(QObject* parent) : QObject(parent) {}

void RatingFeedbackFormModel::setInitialDraft(const DareduzivFeedbackDraft& draft) {
  choices_ = RatingFeedbackChoices(draft);
  emit changed();
}

void RatingFeedbackFormModel::setInitialDraftMap(const QVariantMap& draft) {
  std::vector<DareduzivFeedbackCategory> categories;
  for (const QVariant& key : draft.value(QStringLiteral("categories")).toList()) {
    if (const auto category = memberByName<DareduzivFeedbackCategory>(key.toString().toStdString())) {
      categories.push_back(*category);
    }
  }
  setInitialDraft(DareduzivFeedbackDraft({.categories = std::move(categories),
                                          .punctuationSelected = draft.value(QStringLiteral("punctuationSelected")).toBool(),
                                          .comment = draft.value(QStringLiteral("comment")).toString().toStdU32String()}));
}

QString RatingFeedbackFormModel::sentiment() const {
  return sentiment_ ? fromView(memberName(*sentiment_)) : QString();
}

void RatingFeedbackFormModel::setSentiment(const QString& sentiment) {
  const auto next = memberByName<DareduzivSentiment>(sentiment.toStdString());
  if (next == sentiment_) return;
  choices_.onRatingChanged(sentiment_, next);
  const QStringList before = chipLabels();
  sentiment_ = next;
  emit changed();
  if (chipLabels() != before) emit chipLabelsChanged();
}

void RatingFeedbackFormModel::setSubmitting(bool submitting) {
  if (submitting_ == submitting) return;
  submitting_ = submitting;
  emit changed();
}

void RatingFeedbackFormModel::setComment(const QString& comment) {
  if (comment == choices_.comment()) return;
  // A cut comment changes too, so that the field shows the cut text.
  choices_.setComment(comment);
  emit changed();
}

QVariantList RatingFeedbackFormModel::chips() const {
  QVariantList out;
  for (const RatingChip& chip : ratingChips(sentiment_)) {
    const bool selected = chip.category ? choices_.isSelected(*chip.category) : choices_.punctuationSelected();
    out.append(QVariantMap{{QStringLiteral("label"), fromView(chip.label)}, {QStringLiteral("selected"), selected}});
  }
  return out;
}

QStringList RatingFeedbackFormModel::chipLabels() const {
  QStringList out;
  for (const RatingChip& chip : ratingChips(sentiment_)) out << fromView(chip.label);
  return out;
}

QString RatingFeedbackFormModel::caption() const {
  return sentiment_ ? QStringLiteral("Feedback (optional)") : QStringLiteral("Anything else? (optional)");
}

QString RatingFeedbackFormModel::hint() const {
  return sentiment_ == DareduzivSentiment::negative ? QStringLiteral("What happened, and what was expected?")
                                                    : QStringLiteral("Tell us more...");
}

void RatingFeedbackFormModel::toggleChip(int index) {
  const auto shown = ratingChips(sentiment_);
  if (index < 0 || index >= static_cast<int>(shown.size())) return;
  const RatingChip& chip = shown[static_cast<std::size_t>(index)];
  if (chip.category) {
    choices_.toggle(*chip.category);
  } else {
    choices_.togglePunctuation();
  }
  emit changed();
}

void RatingFeedbackFormModel::submit() {
  if (!canSubmit()) return;
  const DareduzivFeedbackDraft out = draft();
  QStringList keys;
  for (DareduzivFeedbackCategory category : out->categories) keys << fromView(feedbackCategoryWireKey(category));
  emit submitted(QVariantMap{{QStringLiteral("categories"), keys},
                             {QStringLiteral("punctuationSelected"), out->punctuationSelected},
                             {QStringLiteral("comment"), QString::fromStdU32String(out->comment)}});
}

}  // namespace app
