#include "app/shell/test_mode/test_mode_list_normaliser.h"

#include <array>
#include <string_view>
#include <utility>

#include "base/unicode.h"

namespace app {
namespace {

std::string normalised(const Text& text) {
  std::u32string folded = base::unicode::to_lower(text);
  std::size_t first = 0;
  while (first < folded.size() && base::unicode::is_whitespace(folded[first])) ++first;
  std::size_t last = folded.size();
  while (last > first) {
    const char32_t c = folded[last - 1];
    if (!base::unicode::is_whitespace(c) && std::u32string_view(U".,;:!?").find(c) == std::u32string_view::npos) break;
    --last;
  }
  return toUtf8(std::u32string_view(folded).substr(first, last - first));
}

constexpr std::array<std::pair<std::string_view, TestModeListStyle>, 10> kStarts{{
    {"create numbered list", TestModeListStyle::numbered},
    {"start numbered list", TestModeListStyle::numbered},
    {"insert numbered list", TestModeListStyle::numbered},
    {"insert number list", TestModeListStyle::numbered},
    {"create bullet list", TestModeListStyle::bullet},
    {"start bullet list", TestModeListStyle::bullet},
    {"insert bullet list", TestModeListStyle::bullet},
    {"create dash list", TestModeListStyle::dash},
    {"start dash list", TestModeListStyle::dash},
    {"insert dash list", TestModeListStyle::dash},
}};

}  // namespace

std::optional<Text> TestModeListNormaliser::apply(const Text& text) {
  const std::string command = normalised(text);
  for (const auto& [phrase, style] : kStarts) {
    if (command == phrase) {
      active_ = true;
      style_ = style;
      item_ = 1;
      return marker();
    }
  }
  if (!active_) return std::nullopt;
  if (command == "next item" || command == "next bullet" || command == "next dash") {
    ++item_;
    return marker();
  }
  if (command == "end list") {
    reset();
    return Text(U"\n");
  }
  return std::nullopt;
}

void TestModeListNormaliser::reset() {
  active_ = false;
  style_ = TestModeListStyle::numbered;
  item_ = 0;
}

Text TestModeListNormaliser::marker() const {
  Text out = U"\n";
  switch (style_) {
    case TestModeListStyle::numbered:
      out += toText(std::to_string(item_));
      out += U". ";
      break;
    case TestModeListStyle::bullet:
      out += U"\u2022 ";
      break;
    case TestModeListStyle::dash:
      out += U"- ";
      break;
  }
  return out;
}

}  // namespace app
