#pragma once
// The rating form's choices and rules. The chips offered depend on the
// sentiment; switching the rating between positive and negative starts the
// chips afresh (no category, "Punctuation" off) and keeps the comment.
// Only the chips of the current sentiment are sent or counted, and
// "Punctuation" exists only for a negative rating.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <QString>

#include "app/store/enums/session_enums.h"
#include "app/store/records/rating_records.h"

namespace app {

inline constexpr int kRatingCommentMaxLength = 6000;

std::span<const DareduzivFeedbackCategory> offeredFeedbackCategories(DareduzivSentiment sentiment);
std::string_view feedbackCategoryLabel(DareduzivFeedbackCategory category);
std::string_view feedbackCategoryWireKey(DareduzivFeedbackCategory category);
DareduzivSentiment feedbackCategorySentiment(DareduzivFeedbackCategory category);

// One chip of the row: a category, or "Punctuation" (no category).
struct RatingChip {
  std::optional<DareduzivFeedbackCategory> category;
  std::string_view label;
};
inline constexpr std::string_view kPunctuationChipLabel = "Punctuation";

// The chips in their order; "Punctuation" stands just before the negative
// "Other". None without a sentiment.
std::vector<RatingChip> ratingChips(std::optional<DareduzivSentiment> sentiment);

// A comment cut to the form's limit, never between the halves of a pair.
QString limitRatingComment(const QString& comment);

class RatingFeedbackChoices {
 public:
  explicit RatingFeedbackChoices(const DareduzivFeedbackDraft& initial);

  void toggle(DareduzivFeedbackCategory category);
  void togglePunctuation() { punctuation_ = !punctuation_; }
  void setComment(const QString& comment) { comment_ = limitRatingComment(comment); }
  // The form shown again with the rating `next`: a switch from one rating
  // to another (or to none) empties the categories and turns
  // "Punctuation" off; the same rating, or a first one (the starting
  // draft is kept), changes nothing. True when something changed.
  bool onRatingChanged(std::optional<DareduzivSentiment> previous, std::optional<DareduzivSentiment> next);

  bool isSelected(DareduzivFeedbackCategory category) const;
  bool punctuationSelected() const { return punctuation_; }
  const QString& comment() const { return comment_; }

  // Only what the chips of `sentiment` show counts.
  bool canSubmit(std::optional<DareduzivSentiment> sentiment, bool submitting) const;
  // The categories shown and selected, in the order they were selected;
  // the "Punctuation" flag as held (a switch of rating clears it); the
  // comment as typed.
  DareduzivFeedbackDraft draft(std::optional<DareduzivSentiment> sentiment) const;

 private:
  std::vector<DareduzivFeedbackCategory> shownSelection(std::optional<DareduzivSentiment> sentiment) const;

  std::vector<DareduzivFeedbackCategory> selected_;
  bool punctuation_ = false;
  QString comment_;
};

}  // namespace app
