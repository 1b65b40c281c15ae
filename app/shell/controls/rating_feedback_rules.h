#pragma once
// The rating form's choices and rules. The chips offered depend on the
// sentiment; choices made under the other sentiment stay in the state (so
// switching back restores them) but are neither sent nor counted while
// their chips are hidden, and "Punctuation" exists only for a negative
// rating.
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

  bool isSelected(DareduzivFeedbackCategory category) const;
  bool punctuationSelected() const { return punctuation_; }
  const QString& comment() const { return comment_; }

  // Only what the chips of `sentiment` show counts.
  bool canSubmit(std::optional<DareduzivSentiment> sentiment, bool submitting) const;
  // The categories shown and selected, in the order they were selected;
  // "Punctuation" only for a negative rating; the comment as typed.
  DareduzivFeedbackDraft draft(std::optional<DareduzivSentiment> sentiment) const;

 private:
  std::vector<DareduzivFeedbackCategory> shownSelection(std::optional<DareduzivSentiment> sentiment) const;

  std::vector<DareduzivFeedbackCategory> selected_;
  bool punctuation_ = false;
  QString comment_;
};

}  // namespace app
