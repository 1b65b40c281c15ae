#include "app/injection/voice/interim_voice_command_port.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/dictation/spoken_command_tables.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/voice/voice_phrases.h"
#include "base/unicode.h"

namespace app {
namespace {

using A = VoiceCommandAction;

constexpr std::string_view kActionsUnavailable = "Voice command actions are not available yet";

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029'; }

bool isWriteUnverified(const Failure& failure) {
  return dynamic_cast<const TextWriteUnverifiedFailure*>(&failure) != nullptr;
}

// Lower case, trimmed, the marks . , ; : ! ? and the white space among them
// taken off the end.
Text commandKey(TextView text) {
  const Text lower = base::unicode::to_lower(text);
  TextView key = base::unicode::strip(lower);
  while (!key.empty() && TextView(U".,;:!?").find(key.back()) != TextView::npos) {
    key = base::unicode::rstrip(key.substr(0, key.size() - 1));
  }
  return Text(key);
}

// The first row of the tables with that trigger.
const SpokenCommandRow* builtInCommand(const Text& key) {
  static const std::unordered_map<Text, const SpokenCommandRow*> rows = [] {
    std::unordered_map<Text, const SpokenCommandRow*> byTrigger;
    for (auto group : spokenCommandLists()) {
      for (const SpokenCommandRow& row : group) byTrigger.try_emplace(Text(row.trigger), &row);
    }
    return byTrigger;
  }();
  const auto found = rows.find(key);
  return found == rows.end() ? nullptr : found->second;
}

// One word of a spoken text: where it stands (its marks . , ; : ! ? at
// the end included) and its key (lower case, those marks off).
struct SpokenWord {
  std::size_t start = 0;
  std::size_t end = 0;
  Text key;
};

std::vector<SpokenWord> spokenWords(TextView text) {
  std::vector<SpokenWord> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (isEcmaSpace(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !isEcmaSpace(text[end])) ++end;
    std::size_t keyEnd = end;
    while (keyEnd > i && TextView(U".,;:!?").find(text[keyEnd - 1]) != TextView::npos) --keyEnd;
    // A word of marks alone is no word of a trigger.
    if (keyEnd > i) words.push_back({i, end, base::unicode::to_lower(text.substr(i, keyEnd - i))});
    i = end;
  }
  return words;
}

bool isCaretMove(A action) {
  return action == A::moveCaretNextLine || action == A::moveCaretEnd || action == A::moveCaretStart ||
         action == A::moveCaretLineEnd || action == A::moveCaretLineStart;
}

}  // namespace

QCoro::Task<VoiceCommandDetection> InterimVoiceCommandPort::detectCommand(Text text, List<Macro> macros,
                                                                          VoiceCommandDetectOptions options) {
  static_cast<void>(macros);
  static_cast<void>(options);
  const SpokenCommandRow* row = builtInCommand(commandKey(text));
  if (!row) co_return VoiceCommandDetection({.textBefore = std::move(text), .handsTextBack = true});
  VoiceCommandDetectionFields found{.trigger = Text(row->trigger), .action = row->action};
  if (isEditingAction(row->action)) {
    found.type = VoiceCommandResultType::action;
  } else {
    found.type = VoiceCommandResultType::replacement;
    found.replacementText = Text(row->replacement.value_or(TextView()));
  }
  co_return VoiceCommandDetection(std::move(found));
}

std::optional<ParameterizedCommandMatch> InterimVoiceCommandPort::bestParameterizedMatch(
    const Text&, const Set<Text>&, const std::optional<Text>&) {
  return std::nullopt;
}

std::optional<VoiceCommand> InterimVoiceCommandPort::findBestPhraseMatch(const Text& text) {
  const SpokenCommandRow* row = builtInCommand(commandKey(text));
  if (!row) return std::nullopt;
  return VoiceCommand({.trigger = Text(row->trigger),
                       .action = row->action,
                       .actOnInterim = row->actOnInterim,
                       .argument = Text(row->replacement.value_or(TextView()))});
}

std::optional<MacroTriggerMatch> InterimVoiceCommandPort::matchMacroTrigger(const Text& text,
                                                                            const List<Macro>& macros,
                                                                            bool inlineOnly, bool wholeText) {
  const std::vector<SpokenWord> words = spokenWords(text);
  struct Found {
    const Macro* macro = nullptr;
    std::size_t firstWord = 0;
    std::size_t wordCount = 0;
  };
  std::optional<Found> best;
  for (const Macro& macro : macros) {
    if (isInlineMacro(macro) != inlineOnly) continue;
    const std::vector<SpokenWord> trigger = spokenWords(spokenTrigger(macro));
    if (trigger.empty() || trigger.size() > words.size()) continue;
    for (std::size_t first = 0; first + trigger.size() <= words.size(); ++first) {
      if (wholeText && (first != 0 || trigger.size() != words.size())) break;
      const bool same = std::equal(trigger.begin(), trigger.end(), words.begin() + static_cast<std::ptrdiff_t>(first),
                                   [](const SpokenWord& a, const SpokenWord& b) { return a.key == b.key; });
      if (!same) continue;
      // The earliest trigger wins; at the same place the longer one.
      if (!best || first < best->firstWord || (first == best->firstWord && trigger.size() > best->wordCount)) {
        best = Found{&macro, first, trigger.size()};
      }
      break;
    }
  }
  if (!best) return std::nullopt;
  const SpokenWord& first = words[best->firstWord];
  const SpokenWord& last = words[best->firstWord + best->wordCount - 1];
  const TextView all(text);
  return MacroTriggerMatch({.macro = *best->macro,
                            .textBefore = Text(trimSpace(all.substr(0, first.start))),
                            .textAfter = Text(trimSpace(all.substr(last.end)))});
}

QCoro::Task<Outcome<bool>> InterimVoiceCommandPort::executePunctuationTrigger(Text trigger,
                                                                              std::optional<char32_t> lastCharacter,
                                                                              std::optional<Text> replacementText,
                                                                              std::optional<FocusedTextInfo> read) {
  static_cast<void>(lastCharacter);
  static_cast<void>(read);
  Text mark;
  if (replacementText && !replacementText->empty()) {
    mark = std::move(*replacementText);
  } else if (const SpokenCommandRow* row = builtInCommand(commandKey(trigger)); row && row->replacement) {
    mark = Text(*row->replacement);
  } else {
    log_.warning("No built-in command for punctuation trigger \"" + toUtf8(trigger) +
                 "\" and no replacement text supplied; nothing inserted");
    co_return false;
  }
  if (mark.empty()) co_return false;
  const Outcome<Unit> typed = co_await field_.insertText(std::move(mark));
  if (!typed.ok() && isWriteUnverified(typed.failure())) co_return typed.failurePtr();
  co_return typed.ok();
}

QCoro::Task<Outcome<VoiceActionOutcome>> InterimVoiceCommandPort::executeAction(
    VoiceCommandAction action, std::optional<VoiceCommandArgs> args) {
  static_cast<void>(args);
  std::string message(kActionsUnavailable);
  if (isCaretMove(action)) {
    const Outcome<Unit> moved = co_await moveCaret(action);
    if (moved.ok()) co_return VoiceActionOutcome({.succeeded = true});
    if (isWriteUnverified(moved.failure())) co_return moved.failurePtr();
    message = toUtf8(moved.failure().message());
  }
  log_.warning("Action command failed: " + message);
  co_return VoiceActionOutcome({.succeeded = false, .warning = toText(message)});
}

QCoro::Task<Outcome<Unit>> InterimVoiceCommandPort::moveCaret(VoiceCommandAction action) {
  const Outcome<FocusedTextInfo> read = co_await deletion_.requireFocusedText(U"move caret");
  if (!read.ok()) co_return read.failurePtr();
  const FocusedTextInfo& info = read.value();
  const Text& text = info->text;
  const auto size = static_cast<std::int64_t>(text.size());
  const auto at = [&](std::int64_t i) { return text[static_cast<std::size_t>(i)]; };
  const std::int64_t caret = info->toLocalOffset(info->caret);
  std::int64_t target = caret;
  bool newLine = false;
  switch (action) {
    case A::moveCaretStart:
      target = 0;
      break;
    case A::moveCaretEnd:
      target = size;
      break;
    case A::moveCaretLineStart:
      while (target > 0 && !isLineBreak(at(target - 1))) --target;
      break;
    case A::moveCaretLineEnd:
      while (target < size && !isLineBreak(at(target))) ++target;
      break;
    default:
      // The next line: past the break that ends this line (CR LF is one);
      // on the last line, a new line at the text's end.
      while (target < size && !isLineBreak(at(target))) ++target;
      if (target == size) {
        newLine = true;
      } else {
        target += (at(target) == U'\r' && target + 1 < size && at(target + 1) == U'\n') ? 2 : 1;
      }
      break;
  }
  // At the text's end a new line needs no move.
  if (!newLine || target != caret) {
    const std::int64_t position = action == A::moveCaretStart ? 0 : info->toDocumentOffset(target);
    const Outcome<Unit> moved = co_await field_.moveCaretTo(position);
    if (!moved.ok()) co_return moved.failurePtr();
  }
  if (newLine) co_return co_await field_.insertText(U"\n");
  co_return Unit();
}

QCoro::Task<Outcome<FocusedTextInfo>> InterimVoiceCommandPort::requireFocusedText(Text operation) {
  return deletion_.requireFocusedText(std::move(operation));
}

QCoro::Task<Outcome<DeletedSpan>> InterimVoiceCommandPort::deleteRange(DeletedSpan span) {
  return deletion_.deleteRange(std::move(span));
}

QCoro::Task<Outcome<DeletedSpan>> InterimVoiceCommandPort::deleteCharacters(std::int64_t count) {
  return deletion_.deleteCharacters(count);
}

QCoro::Task<Outcome<DeletedSpan>> InterimVoiceCommandPort::deleteLookbackText(std::int64_t count,
                                                                              std::optional<Text> expectedText) {
  return deletion_.deleteLookbackText(count, std::move(expectedText));
}

QCoro::Task<Outcome<Unit>> InterimVoiceCommandPort::deleteContent(Text text) {
  return deletion_.deleteContent(std::move(text));
}

}  // namespace app
