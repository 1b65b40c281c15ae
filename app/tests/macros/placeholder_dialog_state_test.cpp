#include "app/macros/placeholder_dialog_state.h"


#include "app/macros/placeholder_dialog_model.h"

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

TEST(PlaceholderDialogStateTest, SavingAnExistingPlaceholderKeepsOnlyItsName) {
  PlaceholderDetails exam;
  exam.name = "exam";
  exam.label = "exam finding";
  exam.description = "what the exam found";
  exam.required = false;
  PlaceholderDialogState dialog(PlaceholderType::text, exam, std::nullopt, 1);
  dialog.defaultField = "  ";
  const PlaceholderDetails saved = dialog.save();
  EXPECT_EQ(saved.name, "exam");
  EXPECT_EQ(saved.label, "");
  EXPECT_EQ(saved.description, std::nullopt);
  EXPECT_TRUE(saved.required);
  EXPECT_EQ(saved.displayText(), "text");
}

TEST(PlaceholderDialogStateTest, RemovingTheDefaultOptionLeavesTheDefault) {
  PlaceholderDetails side;
  side.name = "side";
  side.type = PlaceholderType::dropdown;
  side.options = QStringList{"left", "right"};
  side.defaultValue = "left";
  PlaceholderDialogState dialog(PlaceholderType::dropdown, side, std::nullopt, 1);
  dialog.removeOption(1);
  dialog.removeOption(0);
  EXPECT_EQ(dialog.defaultField, "left");
  dialog.optionField = "both";
  dialog.addOption();
  EXPECT_EQ(dialog.save().defaultValue, "left");
}


// The dialog as its screen drives it: Save waits for an option of a
// dropdown, Delete exists only for a definition being edited, and the
// first ending is the result.
TEST(PlaceholderDialogModelTest, EndsOnceWithWhatTheUserChose) {
  struct Row {
    const char* name;
    bool editing;
    // "save", "cancel" or "remove", then a second ending that must not count.
    const char* first;
    bool finished;
    bool hasResult;
    bool removed;
  };
  const Row rows[] = {
      {"a new dropdown without options cannot be saved", false, "save", false, false, false},
      {"cancel ends without a result", true, "cancel", true, false, false},
      {"delete of a new placeholder does nothing", false, "remove", false, false, false},
      {"delete of an edited one removes it", true, "remove", true, true, true},
  };
  for (const Row& row : rows) {
    PlaceholderDetails side;
    side.name = "side";
    side.type = PlaceholderType::dropdown;
    side.options = {"left", "right"};
    app::PlaceholderDialogModel dialog(
        PlaceholderType::dropdown,
        row.editing ? std::optional<PlaceholderDetails>(side) : std::nullopt, std::nullopt, 5);
    EXPECT_EQ(dialog.canDelete(), row.editing) << row.name;
    int ended = 0;
    QObject::connect(&dialog, &app::PlaceholderDialogModel::ended, [&ended] { ++ended; });
    const std::string first = row.first;
    if (first == "save") dialog.save();
    if (first == "cancel") dialog.cancel();
    if (first == "remove") dialog.remove();
    EXPECT_EQ(dialog.finished(), row.finished) << row.name;
    EXPECT_EQ(dialog.result().has_value(), row.hasResult) << row.name;
    if (row.hasResult) {
      EXPECT_EQ(dialog.result()->removed, row.removed) << row.name;
    }
    dialog.save();
    EXPECT_EQ(ended, row.finished ? 1 : 0) << row.name;
  }
}

TEST(PlaceholderDialogModelTest, SaveHandsBackTheOptionsTypedAndTheDefaultChosen) {
  app::PlaceholderDialogModel dialog(PlaceholderType::dropdown, std::nullopt, std::nullopt, 7);
  int changed = 0;
  QObject::connect(&dialog, &app::PlaceholderDialogModel::changed, [&changed] { ++changed; });
  EXPECT_FALSE(dialog.canSave());
  dialog.setOptionText(" mild ");
  EXPECT_TRUE(dialog.addOption());
  dialog.setOptionText("severe");
  EXPECT_TRUE(dialog.addOption());
  dialog.chooseDefault("severe");
  EXPECT_TRUE(dialog.canSave());
  EXPECT_GT(changed, 0);
  dialog.removeOption(1);
  EXPECT_EQ(dialog.defaultValue(), "severe") << "the default stays after its option went";
  dialog.save();
  ASSERT_TRUE(dialog.result().has_value());
  ASSERT_TRUE(dialog.result()->details.has_value());
  EXPECT_EQ(dialog.result()->details->options, (QStringList{"mild"}));
  EXPECT_EQ(dialog.result()->details->defaultValue, "severe");
  EXPECT_EQ(dialog.result()->details->name, "blank7");
  EXPECT_EQ(dialog.typeName(), "dropdown");
}

}  // namespace
