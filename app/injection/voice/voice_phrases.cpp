#include "app/injection/voice/voice_phrases.h"

#include <algorithm>

#include "app/injection/transcript/ecma_text.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::size_t kVisibleTailChars = 32;

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

// Trimmed, white-space runs as one space, lower case.
Text normalised(TextView text) {
  Text collapsed;
  bool inSpace = false;
  for (char32_t c : base::unicode::strip(text)) {
    if (base::unicode::is_whitespace(c)) {
      inSpace = true;
      continue;
    }
    if (inSpace) collapsed += U' ';
    inSpace = false;
    collapsed += c;
  }
  return base::unicode::to_lower(collapsed);
}

}  // namespace

bool isPunctuationOnly(TextView text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char32_t c) {
    return base::unicode::is_whitespace(c) || TextView(U",.!?;:)]}-").find(c) != TextView::npos;
  });
}

bool startsWithAttachingPunctuation(TextView text) {
  return !text.empty() && TextView(U",.!?;:)]}").find(text.front()) != TextView::npos;
}

std::optional<std::int64_t> lastNonSpaceIndexBefore(TextView text, std::int64_t offset) {
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = std::min(offset - 1, length - 1); i >= 0; --i) {
    if (!isEcmaSpace(text[static_cast<std::size_t>(i)])) return i;
  }
  return std::nullopt;
}

bool isSentenceMark(TextView text) { return text.size() == 1 && TextView(U".,!?;:").find(text.front()) != TextView::npos; }

bool parseNavigationUnit(TextView trigger) {
  const Text lower = base::unicode::to_lower(trigger);
  return lower.find(U"paragraph") != Text::npos || lower.find(U"line") != Text::npos ||
         lower.find(U"section") != Text::npos;
}

bool isEditingAction(VoiceCommandAction action) {
  return action != VoiceCommandAction::insertMacro && action != VoiceCommandAction::insertPunctuation &&
         action != VoiceCommandAction::insertNewline;
}

bool injectedTextVisibleBeforeCaret(const FocusedTextInfo& read, TextView injected) {
  if (injected.empty()) return true;
  const Text& text = read->text;
  const auto caret = static_cast<std::size_t>(read->toLocalOffset(read->caret));
  const TextView before = TextView(text).substr(0, caret);
  const bool whiteSpaceOnly = std::all_of(injected.begin(), injected.end(), base::unicode::is_whitespace);
  if (whiteSpaceOnly) {
    if (injected.find(U'\n') == TextView::npos) return true;
    return !before.empty() && isLineBreak(before.back());
  }
  const Text wanted = normalised(injected);
  const TextView tail = TextView(wanted).substr(wanted.size() - std::min(wanted.size(), kVisibleTailChars));
  return TextView(normalised(before)).ends_with(tail);
}

}  // namespace app
