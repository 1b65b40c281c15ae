/*
 * Follows a dictated list through its start, next and end commands. Each text is normalised and
 * compared whole with the known phrases, so a command inside a longer sentence is not recognised.
 * A match updates the open flag, style and counter, and the marker is then built from them.
 */
#include "app/shell/test_mode/test_mode_list_normaliser.h"

#include <array>
#include <string>
#include <utility>

#include "base/unicode.h"

namespace app {
namespace {

// Entries are compared with normalised text, so they must be lower case and free of trailing
// punctuation to match.
constexpr std::array<std::pair<TextView, TestModeListStyle>, 10> kStartPhrases{{
    {U"create numbered list", TestModeListStyle::numbered},
    {U"start numbered list", TestModeListStyle::numbered},
    {U"insert numbered list", TestModeListStyle::numbered},
    {U"insert number list", TestModeListStyle::numbered},
    {U"create bullet list", TestModeListStyle::bullet},
    {U"start bullet list", TestModeListStyle::bullet},
    {U"insert bullet list", TestModeListStyle::bullet},
    {U"create dash list", TestModeListStyle::dash},
    {U"start dash list", TestModeListStyle::dash},
    {U"insert dash list", TestModeListStyle::dash},
}};

constexpr std::array<TextView, 3> kNextPhrases{U"next item", U"next bullet", U"next dash"};

constexpr TextView kTrailingPunctuation = U".,;:!?";

// For example, " Next Item?! " becomes "next item".
Text normalise(TextView text) {
  Text lower = base::unicode::to_lower(base::unicode::strip(text));
  while (!lower.empty() && kTrailingPunctuation.find(lower.back()) != TextView::npos) lower.pop_back();
  return lower;
}

}  // namespace

Text TestModeListNormaliser::marker() const {
  switch (style_) {
    case TestModeListStyle::numbered:
      return toText(std::to_string(counter_)) + U". ";
    case TestModeListStyle::bullet:
      return U"\u2022 ";
    case TestModeListStyle::dash:
      return U"- ";
  }
  return {};
}

std::optional<Text> TestModeListNormaliser::apply(TextView text) {
  const Text phrase = normalise(text);
  for (const auto& [start, style] : kStartPhrases) {
    if (phrase != start) continue;
    // A start command also works while a list is open: it switches to the new style and counts
    // from 1 again.
    style_ = style;
    active_ = true;
    counter_ = 1;
    return U"\n" + marker();
  }
  if (phrase == U"end list") {
    if (!active_) return std::nullopt;
    reset();
    return Text(U"\n");
  }
  for (const TextView next : kNextPhrases) {
    if (phrase != next) continue;
    if (!active_) return std::nullopt;
    // Counted up before the marker is built: after "1. " the next item gets "2. ". The open list's
    // style decides the marker, so "next bullet" in a numbered list still gives a number.
    ++counter_;
    return U"\n" + marker();
  }
  return std::nullopt;
}

void TestModeListNormaliser::reset() {
  active_ = false;
  style_ = TestModeListStyle::numbered;
  counter_ = 0;
}

}  // namespace app
