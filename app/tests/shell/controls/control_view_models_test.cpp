/*
 * Drives the view models behind a dropdown, a rating feedback form and a voice command list as a
 * view would: setters and key events go in, then properties and signals are checked. Signals
 * arrive through direct connections, so a counter is already up to date on the line after the
 * call. The dropdown tests share a fixture that starts with five items and the third one chosen.
 */
#include <array>
#include <vector>

#include <QVariantMap>
#include <gtest/gtest.h>

#include "app/shell/controls/app_dropdown_model.h"
#include "app/shell/controls/rating_feedback_form_model.h"
#include "app/voice_actions/voice_commands_model.h"

namespace {

// Counts a signal's emissions and keeps the last argument.
struct Spy {
  int count = 0;
  QVariant last;
  void clear() { count = 0; }
};

using Key = app::AppDropdownModel::KeyOutcome;

// Values equal row positions, so in the unfiltered list value 2 is also row 2.
QVariantList actions(int count) {
  QVariantList out;
  for (int i = 0; i < count; ++i) {
    out.append(QVariantMap{{"value", i}, {"label", QStringLiteral("Action %1").arg(i)}});
  }
  return out;
}

class AppDropdownModelTest : public ::testing::Test {
 protected:
  AppDropdownModelTest() {
    model.setItems(actions(5));
    model.setValue(2);
  }
  // A key press may open the menu, so the field's top and the window height go along with each
  // one; 100 in 720 leaves room below.
  int key(int k, bool fromSearch = false, int modifiers = 0) {
    return model.handleKey(k, modifiers, fromSearch, 100, 720);
  }
  app::AppDropdownModel model;
};

TEST_F(AppDropdownModelTest, KeysOpenMoveChooseAndClose) {
  Spy changed;
  Spy focusField;
  QObject::connect(&model, &app::AppDropdownModel::changed, [&](const QVariant& v) {
    ++changed.count;
    changed.last = v;
  });
  QObject::connect(&model, &app::AppDropdownModel::focusFieldRequested, [&] { ++focusField.count; });
  EXPECT_EQ(key(Qt::Key_A), Key::Passed);
  EXPECT_EQ(key(Qt::Key_Space), Key::Consumed);
  EXPECT_TRUE(model.isOpen());
  EXPECT_EQ(model.highlightedIndex(), 2) << "the chosen row is highlighted on opening";
  EXPECT_EQ(key(Qt::Key_Down), Key::Consumed);
  EXPECT_EQ(model.highlightedIndex(), 3);
  // The flag says that the key came from the search box; there a space must reach the text instead
  // of choosing the highlighted row.
  EXPECT_EQ(key(Qt::Key_Space, true), Key::Passed) << "a space typed in the search box";
  EXPECT_EQ(key(Qt::Key_Return), Key::Consumed);
  EXPECT_FALSE(model.isOpen());
  ASSERT_EQ(changed.count, 1);
  EXPECT_EQ(changed.last.toInt(), 3);
  EXPECT_GE(focusField.count, 1);

  // Picking the chosen option closes without a change.
  key(Qt::Key_Down);  // opens on the chosen row
  model.select(model.highlightedIndex());
  EXPECT_FALSE(model.isOpen());
  EXPECT_EQ(changed.count, 1);

  key(Qt::Key_Enter);
  // An earlier closing has already asked for focus, so the counter restarts here to show that Tab
  // adds nothing.
  focusField.clear();
  EXPECT_EQ(key(Qt::Key_Tab, false, Qt::ShiftModifier), Key::FocusPrevious);
  EXPECT_FALSE(model.isOpen());
  EXPECT_EQ(focusField.count, 0) << "Tab closes without returning focus to the field";
  key(Qt::Key_Down);
  EXPECT_EQ(key(Qt::Key_Tab), Key::FocusNext);
  key(Qt::Key_Down);
  EXPECT_EQ(key(Qt::Key_Escape), Key::Consumed);
  EXPECT_FALSE(model.isOpen());
}

TEST_F(AppDropdownModelTest, SearchingFiltersAndNoMatchMakesEnterAndArrowsInert) {
  Spy changed;
  QObject::connect(&model, &app::AppDropdownModel::changed, [&] { ++changed.count; });
  model.setSearchText("typed before");
  model.open(100, 720);
  EXPECT_TRUE(model.searchText().isEmpty()) << "opening starts with an empty search";
  // The search is trimmed and ignores case. The match is row 4 of the items but row 0 of the
  // filtered list, which is what the highlight counts in.
  model.setSearchText("  ACTION 4 ");
  ASSERT_EQ(model.filteredItems().size(), 1);
  EXPECT_EQ(model.highlightedIndex(), 0);
  model.setSearchText("nothing");
  EXPECT_TRUE(model.filteredItems().isEmpty());
  EXPECT_EQ(model.highlightedIndex(), -1);
  key(Qt::Key_Down);
  EXPECT_EQ(model.highlightedIndex(), -1);
  // Return is consumed even with no row to choose: the menu stays open and no change is announced.
  EXPECT_EQ(key(Qt::Key_Return), Key::Consumed);
  EXPECT_TRUE(model.isOpen());
  EXPECT_EQ(changed.count, 0);
  model.setSearchText(QString(10000, u'x'));
  EXPECT_TRUE(model.filteredItems().isEmpty());
}

TEST_F(AppDropdownModelTest, EmptyItemsDisableTheFieldAndCloseAnOpenMenuWithoutFocus) {
  model.open(600, 720);
  EXPECT_TRUE(model.opensUpward());
  EXPECT_LE(model.menuMaxHeight(), 320);
  Spy focusField;
  QObject::connect(&model, &app::AppDropdownModel::focusFieldRequested, [&] { ++focusField.count; });
  model.setItems({});
  EXPECT_FALSE(model.isOpen());
  EXPECT_FALSE(model.isEnabled());
  EXPECT_EQ(focusField.count, 0);
  EXPECT_EQ(key(Qt::Key_Space), Key::Consumed);
  EXPECT_FALSE(model.isOpen());
  model.toggle(100, 720);
  EXPECT_FALSE(model.isOpen());

  model.setItems(actions(3));
  model.setValue(99);
  EXPECT_TRUE(model.selectedLabel().isEmpty()) << "a value no item has shows no text";
  model.open(100, 720);
  EXPECT_EQ(model.highlightedIndex(), 0);
}

TEST(RatingFeedbackFormModelTest, ChipsTextsAndTheDraftFollowTheSentiment) {
  app::RatingFeedbackFormModel form;
  EXPECT_TRUE(form.chips().isEmpty());
  EXPECT_EQ(form.caption(), "Anything else? (optional)");
  // A comment alone is not enough while no sentiment is set, nor for a negative rating, where a
  // chip makes the form ready. For a positive rating it is enough.
  form.setComment("a comment");
  EXPECT_FALSE(form.canSubmit());

  form.setSentiment("negative");
  EXPECT_EQ(form.caption(), "Feedback (optional)");
  EXPECT_EQ(form.hint(), "What happened, and what was expected?");
  ASSERT_EQ(form.chips().size(), 5);
  EXPECT_EQ(form.chips()[3].toMap()["label"], "Punctuation");
  EXPECT_FALSE(form.canSubmit());
  form.toggleChip(3);
  EXPECT_TRUE(form.canSubmit());

  Spy submitted;
  QObject::connect(&form, &app::RatingFeedbackFormModel::submitted, [&](const QVariantMap& d) {
    ++submitted.count;
    submitted.last = d;
  });
  form.toggleChip(2);
  form.toggleChip(0);
  form.submit();
  ASSERT_EQ(submitted.count, 1);
  const QVariantMap draft = submitted.last.toMap();
  // Chips 2 and 0 appear as category names; chip 3, Punctuation, travels as its own flag and is
  // left out of the list.
  EXPECT_EQ(draft["categories"].toStringList(), (QStringList{"poorFormatting", "transcriptionIssue"}));
  EXPECT_TRUE(draft["punctuationSelected"].toBool());
  EXPECT_EQ(draft["comment"], "a comment");

  // Switching the sentiment clears the chips but keeps the comment, so the form can still be sent
  // at once.
  form.setSentiment("positive");
  EXPECT_EQ(form.hint(), "Tell us more...");
  EXPECT_TRUE(form.canSubmit()) << "the comment counts for a positive rating";
  for (const QVariant& chip : form.chips()) EXPECT_FALSE(chip.toMap()["selected"].toBool());
  form.setComment("   ");
  EXPECT_FALSE(form.canSubmit()) << "the negative chips and Punctuation went with the switch";
  form.setSentiment("negative");
  for (const QVariant& chip : form.chips()) EXPECT_FALSE(chip.toMap()["selected"].toBool()) << "none comes back";
  EXPECT_FALSE(form.canSubmit());
  // Back to positive, where a comment alone suffices, so that the running submission is the one
  // thing that blocks below.
  form.setSentiment("positive");

  form.setSubmitting(true);
  form.setComment("ok");
  EXPECT_FALSE(form.canSubmit());
  // submit() holds back by itself while a submission runs, so a call that gets past a disabled
  // button announces nothing.
  form.submit();
  EXPECT_EQ(submitted.count, 1);

  form.setComment(QString(6500, u'a'));
  EXPECT_EQ(form.comment().size(), 6000) << "a paste stops at the limit";
}

TEST(VoiceCommandsModelTest, ChoosingAHiddenCategoryOnlyHighlightsIt) {
  app::VoiceCommandsModel model;
  EXPECT_EQ(model.sections().size(), 5);
  // selectCategory() returns the position of the category's section, here the last of five, or -1
  // when the query hides it; the category becomes the selected one either way.
  EXPECT_EQ(model.selectCategory("formatting"), 4);
  model.setQuery("scratch");
  EXPECT_EQ(model.sections().size(), 2);
  EXPECT_EQ(model.selectCategory("formatting"), -1);
  EXPECT_EQ(model.selectedCategoryId(), "formatting");
  EXPECT_EQ(model.categories().size(), 5) << "the category list is never filtered";
  model.setQuery("zebra");
  EXPECT_FALSE(model.hasResults());
  EXPECT_EQ(model.noResultsText(), "No commands match \"zebra\".");
  model.setQuery("adds an");
  EXPECT_EQ(model.sections()[0].toMap()["countLabel"], "1 Command");
}

}  // namespace
