#include "app/macros/placeholder_dialog_state.h"

#include <gtest/gtest.h>

namespace {

using app::PlaceholderDetails;
using app::PlaceholderDialogState;
using app::PlaceholderType;

TEST(PlaceholderDialogStateTest, ANewDropdownNeedsAnOptionAndTakesNoDuplicates) {
  PlaceholderDialogState dialog(PlaceholderType::dropdown, std::nullopt, std::nullopt, 1700);
  EXPECT_FALSE(dialog.canSave());
  for (const char* typed : {" left ", "left", "  ", "right"}) {
    dialog.optionField = typed;
    dialog.addOption();
  }
  EXPECT_EQ(dialog.options(), (QStringList{"left", "right"}));
  EXPECT_TRUE(dialog.canSave());
  const PlaceholderDetails saved = dialog.save();
  EXPECT_EQ(saved.name, "blank1700");
  EXPECT_TRUE(saved.required);
  EXPECT_EQ(saved.displayText(), "[left or right]");
}

TEST(PlaceholderDialogStateTest, SavingAnExistingPlaceholderKeepsItsLabelDescriptionAndRequiredFlag) {
  PlaceholderDetails exam;
  exam.name = "exam";
  exam.label = "exam finding";
  exam.description = "what the exam found";
  exam.required = false;
  PlaceholderDialogState dialog(PlaceholderType::text, exam, std::nullopt, 1);
  dialog.defaultField = "  ";
  const PlaceholderDetails saved = dialog.save();
  EXPECT_EQ(saved.name, "exam");
  EXPECT_EQ(saved.label, "exam finding");
  EXPECT_EQ(saved.description, "what the exam found");
  EXPECT_FALSE(saved.required);
  EXPECT_EQ(saved.displayText(), "exam finding") << "not \"text\"";
}

TEST(PlaceholderDialogStateTest, RemovingTheDefaultOptionClearsTheDefault) {
  PlaceholderDetails side;
  side.name = "side";
  side.type = PlaceholderType::dropdown;
  side.options = QStringList{"left", "right"};
  side.defaultValue = "left";
  PlaceholderDialogState dialog(PlaceholderType::dropdown, side, std::nullopt, 1);
  dialog.removeOption(1);
  EXPECT_EQ(dialog.defaultField, "left") << "another option's removal keeps it";
  dialog.removeOption(0);
  EXPECT_EQ(dialog.defaultField, "");
  dialog.optionField = "both";
  dialog.addOption();
  EXPECT_EQ(dialog.save().defaultValue, "");
}

}  // namespace
