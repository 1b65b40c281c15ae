// The placeholder state following an edit the navigation did not make (a
// background clean-up of dictated text), and Tab after it.
#include "app/placeholders/external_edit_shift.h"

#include "app/tests/placeholders/placeholder_service_rig.h"

namespace app::test {
namespace {

Shared<Placeholder> placeholder(std::int64_t index, std::int64_t start, std::int64_t end, bool filled) {
  return Shared<Placeholder>::make(PlaceholderFields{
      .index = index, .label = U"p" + toText(std::to_string(index)), .start = start, .end = end, .filled = filled});
}

std::vector<std::pair<std::int64_t, std::int64_t>> spans(const PlaceholderSession& macro) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& p : macro->placeholders) out.emplace_back((*p)->start, (*p)->end);
  return out;
}

// A macro at 20: p0 at [20, 24) in the field, p1 at [30, 37).
PlaceholderSession macroWith(bool firstFilled) {
  return PlaceholderSession({.text = U"....",
                             .placeholders = List<Shared<Placeholder>>(
                                 {placeholder(0, 0, 4, firstFilled), placeholder(1, 10, 17, false)}),
                             .activeIndex = 1,
                             .anchorOffset = 20});
}

TEST(ShiftedForExternalEdit, PlaceholdersFollowTheTextAroundAnEdit) {
  RecordedLogging logging;
  struct Case {
    const char* label;
    bool firstFilled;
    std::int64_t start, end, delta;
    std::int64_t anchor;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    std::size_t warnings;
  };
  const Case cases[] = {
      // Before the macro it stays as it is, insertion offset included.
      {"before the macro", false, 2, 5, 3, 20, {{0, 4}, {10, 17}}, 0},
      {"ending at its start", false, 15, 20, -2, 20, {{0, 4}, {10, 17}}, 0},
      {"shortening a filled placeholder", true, 21, 24, -2, 20, {{0, 2}, {8, 15}}, 0},
      {"over an unfilled placeholder", false, 21, 24, -2, 20, {{0, 4}, {8, 15}}, 1},
      {"between the placeholders", false, 25, 27, 5, 20, {{0, 4}, {15, 22}}, 0},
      {"of unchanged length", false, 2, 5, 0, 20, {{0, 4}, {10, 17}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    logging.records().clear();
    const PlaceholderSession shifted =
        shiftedForExternalEdit(macroWith(c.firstFilled), c.start, c.end, c.delta, logging.service);
    EXPECT_EQ(shifted->anchorOffset, c.anchor);
    EXPECT_EQ(spans(shifted), c.spans);
    EXPECT_EQ(shifted->activeIndex, 1);
    EXPECT_EQ(logging.messages("Placeholder", LogLevel::warning),
              std::vector<std::string>(c.warnings, "External edit overlapped an unfilled placeholder; offsets may be "
                                                   "stale"));
  }
}

// Above the macro the fills, the pending placeholder and the selection
// move; the macro itself stays and is not published again.
TEST_F(ServiceRig, AnEditAboveTheMacroMovesTheFillsAndSelectionAndTabGoesOnFromThere) {
  field.reset(U"Note: ", 6);
  insert("{{side}} pain {{grade}} at {{level}}");
  ASSERT_TRUE(finish(service.tabNavigateEdit(true)).ok());
  ASSERT_EQ(field.utf8(), "Note: side pain {{grade}} at {{level}}");
  ASSERT_EQ(selected(), "{{grade}}");
  ASSERT_EQ(service.fills().filled().size(), 1U);
  const std::int64_t documentEnd = service.fills().pending()->documentEnd;
  const std::size_t changes = published.size();

  // "Note" becomes "Nurse note": six characters more before the macro.
  field.replace(0, 4, U"Nurse note");
  field.select(22, 31);
  service.shiftForExternalEdit(0, 4, 6);
  EXPECT_EQ(service.fills().filled()[0].start, 12);
  EXPECT_EQ(service.fills().filled()[0].end, 16);
  EXPECT_EQ(service.fills().pending()->start, 22);
  EXPECT_EQ(service.fills().pending()->end, 31);
  EXPECT_EQ(service.fills().pending()->documentEnd, documentEnd + 6);
  EXPECT_EQ(service.lastSelection()->start, 22);
  EXPECT_EQ((*service.trackedMacro())->anchorOffset, 6);
  EXPECT_EQ(published.size(), changes);

  // Tab accepts the selected placeholder as itself and goes on to the next;
  // the marker is not taken for one dictation filled where it used to be.
  ASSERT_TRUE(finish(service.tabNavigateEdit(true)).ok());
  EXPECT_EQ(field.utf8(), "Nurse note: side pain grade at {{level}}");
  EXPECT_EQ(selected(), "{{level}}");
  ASSERT_EQ(service.fills().filled().size(), 2U);
  EXPECT_EQ(service.fills().filled()[1].start, 22);
  EXPECT_EQ(service.fills().filled()[1].filledText, U"grade");

  // An edit of unchanged length changes nothing and tells no one.
  const std::size_t before = published.size();
  service.shiftForExternalEdit(0, 5, 0);
  EXPECT_EQ(published.size(), before);
}

}  // namespace
}  // namespace app::test
