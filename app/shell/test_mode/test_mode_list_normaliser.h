#pragma once
// The spoken list commands of the test-automation route that feeds text as
// if it had been dictated: "create numbered list", "next item", "end list"
// and their bullet and dash forms give the line break and item marker the
// route types.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/shell_enums.h"
#include "app/store/records/text.h"

namespace app {

class TestModeListNormaliser {
 public:
  // A start or next command: a line break and the item's marker ("1. ",
  // "• ", "- "); "end list" of an active list: a line break alone; any
  // other text, and next or end without an active list: none.
  std::optional<Text> apply(const Text& text);
  void reset();

  bool active() const { return active_; }
  TestModeListStyle style() const { return style_; }
  std::int64_t item() const { return item_; }

 private:
  Text marker() const;

  bool active_ = false;
  TestModeListStyle style_ = TestModeListStyle::numbered;
  std::int64_t item_ = 0;
};

}  // namespace app
