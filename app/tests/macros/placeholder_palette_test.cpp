#include "app/macros/placeholder_palette.h"

#include <array>

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QString labels(const app::PlaceholderPaletteList& list) {
  QStringList out;
  for (const auto& e : list.visibleEntries()) out << e.label;
  return out.join(", ");
}

TEST(PlaceholderPaletteTest, TheQueryNarrowsTheEntries) {
  struct Case {
    QString query;
    QString expected;
  };
  const std::array cases = {
      Case{"", "Text Field, Dropdown, Number"}, Case{"num", "Number"}, Case{"INPUT", "Text Field, Number"},
      Case{"x", "Text Field"}, Case{"zzz", ""},
  };
  for (const Case& c : cases) {
    app::PlaceholderPaletteList list;
    list.setQuery(c.query);
    EXPECT_EQ(labels(list), c.expected) << c.query.toStdString();
  }
}

TEST(PlaceholderPaletteTest, TheHighlightWrapsAndIsClampedToWhatIsLeft) {
  app::PlaceholderPaletteList list;
  list.moveSelection(false);
  EXPECT_EQ(list.highlighted(), 2) << "up on the first goes to the last";
  list.moveSelection(true);
  EXPECT_EQ(list.highlighted(), 0) << "down on the last goes to the first";
  list.hover(2);
  list.setQuery("drop");
  EXPECT_EQ(list.highlighted(), 0);
  EXPECT_EQ(list.chooseHighlighted()->type, app::PlaceholderType::dropdown);
  list.setQuery("nothing");
  list.moveSelection(true);
  EXPECT_EQ(list.highlighted(), 0);
  EXPECT_FALSE(list.chooseHighlighted().has_value());
  list.setQuery({});
  list.hover(1);
  EXPECT_EQ(list.chooseHighlighted()->label, "Dropdown") << "Enter takes the hovered row";
}

}  // namespace
