#include "app/injection/execute/field_edit_reads.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

// A read as the native side gives it: a window from `sliceStart` that ends
// at the field's end unless `shortOfTheEnd` (a window the field's edges cut
// short is "clipped" there).
FocusedTextInfo read(Text text, std::int64_t sliceStart = 0, bool shortOfTheEnd = false,
                     Text focusKey = U"field") {
  return FocusedTextInfo({.text = std::move(text),
                          .focusKey = std::move(focusKey),
                          .isTextField = true,
                          .windowed = true,
                          .textSliceStartOffset = sliceStart,
                          .textWindowClippedStart = sliceStart == 0,
                          .textWindowClippedEnd = !shortOfTheEnd});
}

// The one stretch a command changed, with the text around it, whether the
// two reads are whole or windows of the field.
TEST(FieldEditReadsTest, TheChangedStretchAndItsSurroundings) {
  struct Case {
    const char* name;
    FocusedTextInfo before;
    FocusedTextInfo after;
    std::optional<FieldEdit> edit;
  };
  const std::string longHead(70, 'h');
  const std::vector<Case> cases{
      {"a selection deleted", read(U"One. 2 3. End."), read(U"One. End."),
       FieldEdit{.before = "One. ", .removed = "2 3. ", .inserted = "", .after = "End."}},
      {"the deletion undone", read(U"One. "), read(U"One. 2 3."),
       FieldEdit{.before = "One. ", .removed = "", .inserted = "2 3.", .after = ""}},
      {"the surroundings cut to their size", read(toText(longHead + " gone.")), read(toText(longHead)),
       FieldEdit{.before = std::string(64, 'h'), .removed = " gone.", .inserted = "", .after = ""}},
      // Windows at different places of one field line up in document
      // offsets: the change after offset 100 is the same.
      {"windows of the field", read(U"abc old tail", 100), read(U"zzabc new tail", 98),
       FieldEdit{.before = "abc ", .removed = "old", .inserted = "new", .after = " tail"}},
      {"nothing changed", read(U"same"), read(U"same"), std::nullopt},
      {"another field", read(U"one"), read(U"two", 0, false, U"other"), std::nullopt},
      {"a window short of the field's end", read(U"abc def", 0, true), read(U"abc", 0, true), std::nullopt},
      {"whole reads", FocusedTextInfo({.text = U"a b", .focusKey = U"field"}),
       FocusedTextInfo({.text = U"a", .focusKey = U"field"}), FieldEdit{.before = "a", .removed = " b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fieldEditBetween(c.before, c.after), c.edit);
  }
}

}  // namespace
}  // namespace app
