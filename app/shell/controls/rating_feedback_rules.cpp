#include "app/shell/controls/rating_feedback_rules.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

using enum DareduzivFeedbackCategory;

constexpr std::array kPositive = {clearAndAccurate, completeInformation, easyToRead, wellStructured, otherPositive};
constexpr std::array kNegative = {transcriptionIssue, missingKeyInformation, poorFormatting, otherNegative};

bool offered(std::optional<DareduzivSentiment> sentiment, DareduzivFeedbackCategory category) {
  if (!sentiment) return false;
  const auto list = offeredFeedbackCategories(*sentiment);
  return std::find(list.begin(), list.end(), category) != list.end();
}

}  // namespace

std::span<const DareduzivFeedbackCategory> offeredFeedbackCategories(DareduzivSentiment sentiment) {
  if (sentiment == DareduzivSentiment::positive) return kPositive;
  return kNegative;
}

std::string_view feedbackCategoryLabel(DareduzivFeedbackCategory category) {
  switch (category) {
    case clearAndAccurate: return "Accuracy";
    case completeInformation: return "Nothing missed";
    case easyToRead: return "Correct punctuation";
    case wellStructured: return "Good formatting";
    case transcriptionIssue: return "Incorrect words";
    case missingKeyInformation: return "Missing text";
    case poorFormatting: return "Formatting/structure issue";
    case otherNegative: return "Other";
    case medicationMisspelling: return "Medication misspelled";
    case extraneousContent: return "Extra text I did not say";
    case macroSelectionError: return "Wrong macro fired";
    case otherPositive: return "Other";
  }
  return "";
}

std::string_view feedbackCategoryWireKey(DareduzivFeedbackCategory category) { return memberName(category); }

DareduzivSentiment feedbackCategorySentiment(DareduzivFeedbackCategory category) {
  switch (category) {
    case clearAndAccurate:
    case completeInformation:
    case easyToRead:
    case wellStructured:
    case otherPositive: return DareduzivSentiment::positive;
    default: return DareduzivSentiment::negative;
  }
}

std::vector<RatingChip> ratingChips(std::optional<DareduzivSentiment> sentiment) {
  std::vector<RatingChip> out;
  if (!sentiment) return out;
  for (DareduzivFeedbackCategory category : offeredFeedbackCategories(*sentiment)) {
    if (category == otherNegative) out.push_back(RatingChip{std::nullopt, kPunctuationChipLabel});
    out.push_back(RatingChip{category, feedbackCategoryLabel(category)});
  }
  return out;
}

QString limitRatingComment(const QString& comment) {
  if (comment.size() <= kRatingCommentMaxLength) return comment;
  qsizetype cut = kRatingCommentMaxLength;
  if (comment[cut - 1].isHighSurrogate()) --cut;
  return comment.left(cut);
}

RatingFeedbackChoices::RatingFeedbackChoices(const DareduzivFeedbackDraft& initial)
    : punctuation_(initial->punctuationSelected),
      comment_(limitRatingComment(QString::fromStdU32String(initial->comment))) {
  for (DareduzivFeedbackCategory category : initial->categories) {
    if (!isSelected(category)) selected_.push_back(category);
  }
}

void RatingFeedbackChoices::toggle(DareduzivFeedbackCategory category) {
  const auto it = std::find(selected_.begin(), selected_.end(), category);
  if (it != selected_.end()) {
    selected_.erase(it);
  } else {
    selected_.push_back(category);
  }
}

bool RatingFeedbackChoices::onRatingChanged(std::optional<DareduzivSentiment> previous,
                                            std::optional<DareduzivSentiment> next) {
  if (!previous || previous == next) return false;
  const bool changed = !selected_.empty() || punctuation_;
  selected_.clear();
  punctuation_ = false;
  return changed;
}

bool RatingFeedbackChoices::isSelected(DareduzivFeedbackCategory category) const {
  return std::find(selected_.begin(), selected_.end(), category) != selected_.end();
}

std::vector<DareduzivFeedbackCategory> RatingFeedbackChoices::shownSelection(
    std::optional<DareduzivSentiment> sentiment) const {
  std::vector<DareduzivFeedbackCategory> out;
  for (DareduzivFeedbackCategory category : selected_) {
    if (offered(sentiment, category)) out.push_back(category);
  }
  return out;
}

bool RatingFeedbackChoices::canSubmit(std::optional<DareduzivSentiment> sentiment, bool submitting) const {
  if (submitting || !sentiment) return false;
  if (!shownSelection(sentiment).empty()) return true;
  // A positive rating has no "Punctuation" chip, but one stored with the
  // flag in its comment keeps it.
  if (*sentiment == DareduzivSentiment::negative) return punctuation_;
  return punctuation_ || !comment_.trimmed().isEmpty();
}

DareduzivFeedbackDraft RatingFeedbackChoices::draft(std::optional<DareduzivSentiment> sentiment) const {
  return DareduzivFeedbackDraft({
      .categories = List<DareduzivFeedbackCategory>(shownSelection(sentiment)),
      .punctuationSelected = punctuation_,
      .comment = comment_.toStdU32String(),
  });
}

}  // namespace app
