#include "app/onboarding/macro_practice.h"

#include <array>
#include <optional>
#include <vector>

#include "app/injection/in_app_text_target.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;
using base::RegexFlags;

const Regex& insertCommand() {
  static const Regex pattern(U"\\binsert\\b", RegexFlags::case_insensitive);
  return pattern;
}

Text trimmed(TextView text) { return Text(base::unicode::strip(text)); }

std::vector<Text> words(TextView text) {
  std::vector<Text> out;
  Text word;
  for (const char32_t c : base::unicode::strip(text)) {
    if (base::unicode::is_whitespace(c)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
      continue;
    }
    word.push_back(c);
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Lower case, only a-z and 0-9 kept.
Text normalisedWord(TextView word) {
  Text out;
  for (const char32_t c : base::unicode::to_lower(word)) {
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out.push_back(c);
  }
  return out;
}

const std::vector<Text>& macroNameWords() {
  static const std::vector<Text> names = [] {
    std::vector<Text> out;
    for (const Text& word : words(U"Insert Demo Exam")) {
      Text normal = normalisedWord(word);
      if (!normal.empty()) out.push_back(std::move(normal));
    }
    return out;
  }();
  return names;
}

Text joined(const std::vector<Text>& list, std::size_t from) {
  Text out;
  for (std::size_t i = from; i < list.size(); ++i) {
    if (!out.empty()) out += U" ";
    out += list[i];
  }
  return out;
}

}  // namespace

Text stripMacroName(const Text& text) {
  const std::vector<Text> spoken = words(text);
  const std::vector<Text>& name = macroNameWords();
  for (std::size_t k = name.size(); k >= 1; --k) {
    if (spoken.size() < k) continue;
    bool same = true;
    for (std::size_t i = 0; i < k && same; ++i) same = normalisedWord(spoken[i]) == name[name.size() - k + i];
    if (same) return joined(spoken, k);
  }
  return joined(spoken, 0);
}

void MacroPractice::exampleChanged(const OnboardingMacroExample& example) {
  if (inserted_ || example == example_) return;
  example_ = example;
  form_ = PracticeForm::vitals();
}

DareduzivOutcome MacroPractice::applyDareduziv(const Text& text) {
  if (!inserted_) {
    const Text piece = trimmed(text);
    if (insertMatched_ || piece.empty()) return {};
    insertHeard_ = insertHeard_.empty() ? piece : insertHeard_ + U" " + piece;
    if (!insertCommand().contains(insertHeard_)) return {};
    insertMatched_ = true;
    inserted_ = true;
    awaitingName_ = true;
    return {.insertedNow = true};
  }
  if (insertCommand().contains(text)) {
    awaitingName_ = true;
    return {.insertRepeated = true};
  }
  Text rest = text;
  if (awaitingName_) {
    rest = stripMacroName(text);
    if (trimmed(rest).empty()) return {.onlyTrigger = true};
    awaitingName_ = false;
  }
  return {.advanced = applyToForm(rest)};
}

bool MacroPractice::applyToForm(const Text& text) {
  const Text piece = trimmed(text);
  if (piece.empty()) return false;
  if (form_.finished()) {
    form_.appendOverflow(piece);
    return false;
  }
  form_.setBuffer(form_.buffer().empty() ? piece : form_.buffer() + U" " + piece);
  bool closed = false;
  while (!form_.finished()) {
    const Text buffer = form_.buffer();
    const std::optional<base::Match> next = nextFieldCommand().search(buffer);
    const std::optional<base::Match> end = goToEndCommand().search(buffer);
    if (end && (!next || next->start() >= end->start())) {
      const Text value = capPracticeText(trimmed(TextView(buffer).substr(0, end->start())), 120);
      const Text after = fromFirstWordCharacter(TextView(buffer).substr(end->end()));
      form_.setCurrentCollected(value, buffer);
      form_.finish();
      if (!after.empty()) form_.appendOverflow(after);
      return true;
    }
    if (!next) {
      form_.setCurrentCollected(capPracticeText(buffer, 120), buffer);
      return closed;
    }
    form_.setCurrentCollected(capPracticeText(trimmed(TextView(buffer).substr(0, next->start())), 120), buffer);
    form_.advance();
    Text after = fromFirstWordCharacter(TextView(buffer).substr(next->end()));
    form_.setBuffer(after);
    if (form_.finished() && !after.empty()) {
      form_.appendOverflow(after);
      form_.setBuffer({});
    }
    closed = true;
  }
  return closed;
}

MacroPracticeBoard::MacroPracticeBoard(InAppTextTargetRegistry& target, const Text& earlierText,
                                       MacroPracticeCallbacks callbacks, OnboardingMacroExample example)
    : target_(target), earlierText_(trimmed(earlierText)), callbacks_(std::move(callbacks)), practice_(example) {}

void MacroPracticeBoard::onDictated(const Text& text) {
  const DareduzivOutcome outcome = practice_.applyDareduziv(text);
  if (outcome.onlyTrigger) return;
  if (outcome.insertedNow) {
    changed();
    if (callbacks_.onMacroInserted) callbacks_.onMacroInserted();
    return;
  }
  if (outcome.insertRepeated) {
    if (callbacks_.onMacroInserted) callbacks_.onMacroInserted();
    return;
  }
  if (!practice_.inserted()) return;
  // Words spoken for the field just closed must not reach the next one.
  if (outcome.advanced) target_.arm(target_.lastCommitStamp());
  const Text current = practice_.form().currentValue();
  if (current != editorText_) editorText_ = current;
  reportCompleteness();
  changed();
}

void MacroPracticeBoard::insertRequested() {
  if (!practice_.inserted()) {
    practice_.markInserted();
    changed();
  }
  if (callbacks_.onMacroInserted) callbacks_.onMacroInserted();
}

void MacroPracticeBoard::tapField(std::size_t index) {
  if (!practice_.inserted()) return;
  practice_.form().selectField(index);
  editorText_ = practice_.form().currentValue();
  changed();
}

void MacroPracticeBoard::editCurrent(const Text& text) {
  editorText_ = text;
  practice_.form().setCurrentValue(text);
  reportCompleteness();
  changed();
}

void MacroPracticeBoard::exampleChanged(const OnboardingMacroExample& example) {
  practice_.exampleChanged(example);
  changed();
}

void MacroPracticeBoard::reportCompleteness() {
  const bool complete = practice_.form().hasAnyValue();
  if (complete == lastReportedComplete_) return;
  lastReportedComplete_ = complete;
  if (callbacks_.onCompleteChanged) callbacks_.onCompleteChanged(complete);
}

void MacroPracticeBoard::changed() const {
  if (callbacks_.onChanged) callbacks_.onChanged();
}

}  // namespace app
