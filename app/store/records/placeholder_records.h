#pragma once
// Macro placeholders: those found in a text, those of an inserted macro and
// the session that navigates them.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/records/record.h"

namespace app {

// One placeholder found in a text. No value equality.
struct PlaceholderMatchFields {
  static constexpr bool kValueEquality = false;
  std::int64_t start = 0;
  std::int64_t end = 0;
  // The whole marker, braces or brackets included.
  Text text{};
  // What stands between the braces or brackets (may be empty).
  Text label{};

  // "PlaceholderMatch(\"name\" @ 4-12)": the label, not the marker.
  void appendOwnString(std::string& out) const;
};
APP_RECORD(PlaceholderMatch, start, end, text, label);

// One placeholder of an inserted macro. No value equality.
struct PlaceholderFields {
  static constexpr bool kValueEquality = false;
  std::int64_t index = 0;
  Text label{};
  // Its span within the macro text; in the field it lies at the session's
  // anchorOffset plus these.
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool filled = false;
  // What was typed into it.
  std::optional<Text> filledText{};
  std::optional<Text> default_{};
  // The choices of a placeholder with a fixed set of values.
  List<Text> options{};

  // "Placeholder(0: \"label\" @ 4-12, filled: false, default: null)".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(Placeholder, index, label, start, end, filled, filledText, default_, options);

// The default when it is not empty, else the first option, else the label.
Text displayValue(const Placeholder& placeholder);

// The placeholders of the macro last inserted. It prints as its type name.
// Its placeholders have no value equality, so they are held as identity
// fields.
struct PlaceholderSessionFields {
  static constexpr bool kTypeNameOnly = true;
  // The macro body as passed in.
  Text sourceText{};
  // The body with each placeholder written as "{{", its label and "}}".
  Text text{};
  List<Shared<Placeholder>> placeholders{};
  // The placeholder being filled; -1 without placeholders.
  std::int64_t activeIndex = -1;
  // Where the body starts in the field; -1 until it is inserted.
  std::int64_t anchorOffset = -1;
  std::int64_t revision = 0;
};
APP_RECORD(PlaceholderSession, sourceText, text, placeholders, activeIndex, anchorOffset, revision);

}  // namespace app
