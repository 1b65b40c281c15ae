#pragma once
// Spoken list commands of the test-automation text route: "start numbered
// list", "next item", "end list" become line breaks and list markers.
#include <optional>

#include "app/store/records/text.h"

namespace app {

enum class ListMarkerKind { numbered, bullet, dash };

class ListMarkerCommands {
 public:
  // The text to insert for a list command; none when the text is not one,
  // or is one that does not apply now (a continue or end with no list).
  std::optional<Text> handle(TextView text);
  void reset();

  bool active() const { return active_; }

 private:
  Text marker() const;

  bool active_ = false;
  ListMarkerKind kind_ = ListMarkerKind::numbered;
  int counter_ = 0;
};

}  // namespace app
