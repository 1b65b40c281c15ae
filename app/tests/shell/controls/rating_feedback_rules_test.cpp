#include "app/shell/controls/rating_feedback_rules.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using app::DareduzivFeedbackDraft;
using app::DareduzivSentiment;
using app::RatingFeedbackChoices;
using enum app::DareduzivFeedbackCategory;

constexpr auto positive = DareduzivSentiment::positive;
constexpr auto negative = DareduzivSentiment::negative;

struct SubmitCase {
  const char* name;
  std::optional<DareduzivSentiment> sentiment;
  std::vector<app::DareduzivFeedbackCategory> chosen;
  bool punctuation;
  const char* comment;
  bool submitting;
  bool canSubmit;
};

TEST(RatingFeedbackRulesTest, CanSubmitCountsOnlyTheChipsShown) {
  const std::array cases = {
      SubmitCase{"no sentiment, even with a comment", std::nullopt, {}, false, "good", false, false},
      SubmitCase{"positive, comment of spaces", positive, {}, false, " \t ", false, false},
      SubmitCase{"positive, a character", positive, {}, false, " a ", false, true},
      SubmitCase{"positive, a chip", positive, {easyToRead}, false, "", false, true},
      SubmitCase{"negative, comment only", negative, {}, false, "wrong", false, false},
      SubmitCase{"negative, Punctuation only", negative, {}, true, "", false, true},
      SubmitCase{"negative, a chip", negative, {poorFormatting}, false, "", false, true},
      SubmitCase{"submitting", negative, {poorFormatting}, true, "", true, false},
      // Choices of the other sentiment are hidden and count for nothing.
      SubmitCase{"positive, only a negative chip", positive, {poorFormatting}, false, "", false, false},
      // A positive rating stored with the comment "Punctuation" opens with
      // the flag set, and may be submitted again as it stands.
      SubmitCase{"positive, only Punctuation", positive, {}, true, "", false, true},
      SubmitCase{"negative, only a positive chip", negative, {easyToRead}, false, "", false, false},
      SubmitCase{"a category never offered", negative, {medicationMisspelling}, false, "", false, false},
  };
  for (const SubmitCase& c : cases) {
    RatingFeedbackChoices choices(DareduzivFeedbackDraft{});
    for (auto category : c.chosen) choices.toggle(category);
    if (c.punctuation) choices.togglePunctuation();
    choices.setComment(QString::fromUtf8(c.comment));
    EXPECT_EQ(choices.canSubmit(c.sentiment, c.submitting), c.canSubmit) << c.name;
  }
}

TEST(RatingFeedbackRulesTest, TheDraftKeepsSelectionOrderAndOnlyShownChoices) {
  RatingFeedbackChoices choices(DareduzivFeedbackDraft({.categories = {poorFormatting}, .comment = U"as typed "}));
  choices.toggle(transcriptionIssue);
  choices.toggle(easyToRead);  // chosen while the rating was positive
  choices.togglePunctuation();

  const auto negativeDraft = choices.draft(negative);
  EXPECT_EQ(std::vector(negativeDraft->categories.begin(), negativeDraft->categories.end()),
            (std::vector{poorFormatting, transcriptionIssue}));
  EXPECT_TRUE(negativeDraft->punctuationSelected);
  EXPECT_EQ(negativeDraft->comment, U"as typed ");

  const auto positiveDraft = choices.draft(positive);
  EXPECT_EQ(std::vector(positiveDraft->categories.begin(), positiveDraft->categories.end()),
            std::vector{easyToRead});
  // The flag travels in the comment, whatever the rating: an update keeps
  // the "Punctuation. " a stored positive rating began with.
  EXPECT_TRUE(positiveDraft->punctuationSelected);

  // A second tap removes one.
  choices.toggle(poorFormatting);
  EXPECT_EQ(choices.draft(negative)->categories.size(), 1u);
  EXPECT_TRUE(choices.isSelected(easyToRead));
}

TEST(RatingFeedbackRulesTest, ARatingSwitchStartsTheChipsAfreshAndKeepsTheComment) {
  RatingFeedbackChoices choices(
      DareduzivFeedbackDraft({.categories = {poorFormatting}, .punctuationSelected = true, .comment = U"typed"}));
  // The first rating the form shows keeps the starting draft; so does the
  // same rating again.
  EXPECT_FALSE(choices.onRatingChanged(std::nullopt, negative));
  choices.toggle(transcriptionIssue);
  EXPECT_FALSE(choices.onRatingChanged(negative, negative));
  EXPECT_EQ(choices.draft(negative)->categories.size(), 2u);
  EXPECT_TRUE(choices.punctuationSelected());

  EXPECT_TRUE(choices.onRatingChanged(negative, positive));
  EXPECT_FALSE(choices.isSelected(poorFormatting));
  EXPECT_FALSE(choices.isSelected(transcriptionIssue));
  EXPECT_FALSE(choices.punctuationSelected());
  EXPECT_EQ(choices.comment(), "typed");
  // Switching back shows nothing chosen.
  choices.toggle(easyToRead);
  EXPECT_TRUE(choices.onRatingChanged(positive, negative));
  EXPECT_TRUE(choices.draft(negative)->categories.empty());
  EXPECT_TRUE(choices.draft(positive)->categories.empty());
  EXPECT_FALSE(choices.canSubmit(negative, false));
  EXPECT_EQ(choices.comment(), "typed");
}

TEST(RatingFeedbackRulesTest, OfferedChipsAndTheCommentLimit) {
  const auto pos = app::offeredFeedbackCategories(positive);
  EXPECT_EQ(std::vector(pos.begin(), pos.end()),
            (std::vector{clearAndAccurate, completeInformation, easyToRead, wellStructured, otherPositive}));
  const auto neg = app::offeredFeedbackCategories(negative);
  EXPECT_EQ(std::vector(neg.begin(), neg.end()),
            (std::vector{transcriptionIssue, missingKeyInformation, poorFormatting, otherNegative}));
  for (auto category : pos) EXPECT_EQ(app::feedbackCategorySentiment(category), positive);
  for (auto category : neg) EXPECT_EQ(app::feedbackCategorySentiment(category), negative);
  std::vector<std::string_view> labels;
  for (const auto& chip : app::ratingChips(negative)) labels.push_back(chip.label);
  EXPECT_EQ(labels, (std::vector<std::string_view>{"Incorrect words", "Missing text", "Formatting/structure issue",
                                                   "Punctuation", "Other"}));
  labels.clear();
  for (const auto& chip : app::ratingChips(positive)) labels.push_back(chip.label);
  EXPECT_EQ(labels, (std::vector<std::string_view>{"Accuracy", "Nothing missed", "Correct punctuation",
                                                   "Good formatting", "Other"}));
  // The categories no form offers still carry their chip's label.
  for (const auto& [category, label] : {std::pair{medicationMisspelling, "Medication misspelled"},
                                        std::pair{extraneousContent, "Extra text I did not say"},
                                        std::pair{macroSelectionError, "Wrong macro fired"}}) {
    EXPECT_EQ(app::feedbackCategoryLabel(category), label);
  }
  EXPECT_FALSE(app::ratingChips(negative)[3].category.has_value());
  EXPECT_EQ(app::ratingChips(positive).size(), 5u);
  EXPECT_TRUE(app::ratingChips(std::nullopt).empty());
  EXPECT_EQ(app::feedbackCategoryWireKey(missingKeyInformation), "missingKeyInformation");

  EXPECT_EQ(app::limitRatingComment(QString(6001, u'a')).size(), 6000);
  EXPECT_EQ(app::limitRatingComment(QString(6000, u'a')).size(), 6000);
  // A pair across the limit is dropped whole.
  const QString split = QString(5999, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(app::limitRatingComment(split), QString(5999, u'a'));
}

}  // namespace
