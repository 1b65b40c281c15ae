#pragma once
// The spoken list commands of the test-automation text route: "create
// numbered list", "next item", "end list" and their kin become a line
// break and the new item's marker. The server keeps one for all the texts
// the route is given until its reset.
#include <optional>

#include "app/store/enums/enum_table.h"
#include "app/store/records/text.h"

namespace app {

// The kind of list a spoken start command opened; numbered when none was.
APP_ENUM(TestModeListStyle, bullet, dash, numbered)

class TestModeListNormaliser {
 public:
  // The text to insert for a list command (the text trimmed, lower-cased
  // and without trailing ".,;:!?"): a line break and the item's marker, a
  // line break alone for "end list"; none when the text is no list
  // command, or one that needs a list and none is open.
  std::optional<Text> apply(TextView text);
  // No list: inactive, numbered, item 0.
  void reset();

  bool active() const { return active_; }
  TestModeListStyle style() const { return style_; }
  int counter() const { return counter_; }

 private:
  Text marker() const;

  bool active_ = false;
  TestModeListStyle style_ = TestModeListStyle::numbered;
  int counter_ = 0;
};

}  // namespace app
