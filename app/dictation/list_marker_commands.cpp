/*
 * Matches a whole utterance against fixed phrases and answers with the text to insert. The open
 * list's kind and number are kept between calls, so the answer depends on the commands handled
 * before: a start phrase opens a list, a continue phrase moves it on and "end list" closes it.
 */
#include "app/dictation/list_marker_commands.h"

#include <array>
#include <utility>

#include "base/unicode.h"

namespace app {
namespace {

constexpr std::array<std::pair<TextView, ListMarkerKind>, 10> kStartPhrases{{
    {U"create numbered list", ListMarkerKind::numbered},
    {U"start numbered list", ListMarkerKind::numbered},
    {U"insert numbered list", ListMarkerKind::numbered},
    {U"insert number list", ListMarkerKind::numbered},
    {U"create bullet list", ListMarkerKind::bullet},
    {U"start bullet list", ListMarkerKind::bullet},
    {U"insert bullet list", ListMarkerKind::bullet},
    {U"create dash list", ListMarkerKind::dash},
    {U"start dash list", ListMarkerKind::dash},
    {U"insert dash list", ListMarkerKind::dash},
}};

// These are interchangeable: the marker follows the open list's kind, so "next dash" in a numbered
// list gives the next number.
constexpr std::array<TextView, 3> kContinuePhrases{U"next item", U"next bullet", U"next dash"};

constexpr TextView kTrailingPunctuation = U".,;:!?";

// Lets recognised sentences match the lower-case phrases: " Start numbered list. " becomes "start
// numbered list". Punctuation inside the text stays, so such a text does not match.
Text normalise(TextView text) {
  Text lower = base::unicode::to_lower(base::unicode::strip(text));
  while (!lower.empty() && kTrailingPunctuation.find(lower.back()) != TextView::npos) lower.pop_back();
  return lower;
}

}  // namespace

Text ListMarkerCommands::marker() const {
  switch (kind_) {
    case ListMarkerKind::numbered:
      return toText(std::to_string(counter_)) + U". ";
    case ListMarkerKind::bullet:
      return U"\u2022 ";
    case ListMarkerKind::dash:
      return U"- ";
  }
  return {};
}

std::optional<Text> ListMarkerCommands::handle(TextView text) {
  const Text phrase = normalise(text);
  // A start phrase is accepted while a list is open too; it replaces the kind and numbers from 1
  // again.
  for (const auto& [start, kind] : kStartPhrases) {
    if (phrase != start) continue;
    kind_ = kind;
    active_ = true;
    counter_ = 1;
    Text opened(U"\n");
    opened += marker();
    return opened;
  }
  if (phrase == U"end list") {
    if (!active_) return std::nullopt;
    reset();
    return Text(U"\n");
  }
  for (const auto continuePhrase : kContinuePhrases) {
    if (phrase != continuePhrase) continue;
    if (!active_) return std::nullopt;
    // Raised before marker() reads it: the start gave "1. ", so the first "next item" gives a line
    // break and "2. ". Bullet and dash lists count as well but do not show it.
    ++counter_;
    return U"\n" + marker();
  }
  return std::nullopt;
}

void ListMarkerCommands::reset() {
  active_ = false;
  kind_ = ListMarkerKind::numbered;
  counter_ = 0;
}

}  // namespace app
