#include "app/postedit/background/structural_guards.h"

#include <algorithm>

#include "app/injection/transcript/ecma_text.h"
#include "app/postedit/background/counters.h"
#include "base/regex.h"

namespace app {

namespace {

// ECMAScript's multi-line "^": the text start or after any line terminator.
constexpr std::u32string_view kLineStart = U"(?:^|(?<=[\\n\\r\\x{2028}\\x{2029}]))";
constexpr std::u32string_view kLabelBody = U"[A-Za-z][A-Za-z0-9/ &\\-]{1,47}";

const base::Regex& listMarker() {
  static const base::Regex regex(
      patternOf({U"(", kLineStart, U"|[\\r\\n])", kEcmaSpaceClass, U"*[0-9]+[):.,]?", kEcmaSpaceClass, U"+"}));
  return regex;
}
const base::Regex& numberedHeading() {
  static const base::Regex regex(patternOf({kLineStart, kEcmaSpaceClass, U"*[0-9]+[):.,]?", kEcmaSpaceClass, U"+(",
                                            kLabelBody, U"):"}));
  return regex;
}
const base::Regex& heading() {
  static const base::Regex regex(patternOf({U"(", kLineStart, U"|[\\r\\n])", kEcmaSpaceClass, U"*(?:[0-9]+[.):,]?",
                                            kEcmaSpaceClass, U"+)?(", kLabelBody, U"):"}));
  return regex;
}
const base::Regex& spacedHeading() {
  static const base::Regex regex(patternOf({U"(", kLineStart, U"|[\\r\\n])", kEcmaSpaceClass, U"*(?:[0-9]+[.):,]?",
                                            kEcmaSpaceClass, U"+)?(", kLabelBody, U")", kEcmaSpaceClass, U"+:"}));
  return regex;
}
const base::Regex& sectionHeader() {
  static const base::Regex regex(patternOf(
      {U"\\n{2,}", kEcmaSpaceClass, U"*(?:[0-9]+[.):,]?", kEcmaSpaceClass, U"+)?([^\\n:]{1,48}):"}));
  return regex;
}
const base::Regex& label() {
  static const base::Regex regex(kLabelBody);
  return regex;
}
const base::Regex& spaceBeforePunctuation() {
  static const base::Regex regex(U"(?<![\\r\\n])[ \\t]+[.,;:!?]");
  return regex;
}
const base::Regex& doubleSpace() {
  static const base::Regex regex(patternOf({U"(?<=", kEcmaNonSpaceClass, U")[ \\t]{2,}(?=", kEcmaNonSpaceClass, U")"}));
  return regex;
}
const base::Regex& whitespaceRun() {
  static const base::Regex regex(patternOf({kEcmaSpaceClass, U"+"}));
  return regex;
}

std::size_t count(const base::Regex& regex, TextView text) { return regex.find_all(text).size(); }

// Every character that is not an ASCII letter or digit escaped: literal in
// PCRE2.
Text escaped(TextView text) {
  Text out;
  for (char32_t c : text) {
    const bool plain = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
    if (!plain) out += U'\\';
    out += c;
  }
  return out;
}

Text lowered(TextView text) {
  Text out(text);
  for (char32_t& c : out) {
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
  }
  return out;
}

Text withoutSpaces(TextView text) {
  Text out;
  for (char32_t c : text) {
    if (!isEcmaSpace(c)) out += c;
  }
  return out;
}

}  // namespace

std::optional<EditWindow> editWindow(const RangeEdit& edit, const FocusedTextInfo& live, std::int64_t margin) {
  const TextView text = live->text;
  if (text.empty()) return std::nullopt;
  const std::int64_t base = live->sliceBase();
  const std::int64_t ls = edit.start - base;
  const std::int64_t le = edit.end - base;
  const auto length = static_cast<std::int64_t>(text.size());
  if (ls < 0 || le > length) return std::nullopt;
  const std::int64_t from = std::max<std::int64_t>(ls - margin, 0);
  const std::int64_t to = std::min(length, le + margin);
  if (from >= to) return std::nullopt;
  EditWindow window;
  window.before = Text(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  const auto size = static_cast<std::int64_t>(window.before.size());
  window.editStart = std::clamp<std::int64_t>(ls - from, 0, size);
  window.editEnd = std::clamp<std::int64_t>(le - from, window.editStart, size);
  window.after = window.before.substr(0, static_cast<std::size_t>(window.editStart)) + edit.replacement +
                 window.before.substr(static_cast<std::size_t>(window.editEnd));
  return window;
}

bool isHeadingLabel(TextView text) {
  if (text.empty() || count(whitespaceRun(), text) > 8) return false;
  const Text collapsed = whitespaceRun().replace(text, [](const base::Match&) { return std::u32string(U" "); });
  const TextView trimmed = trimSpace(collapsed);
  return trimmed.size() >= 2 && trimmed.size() <= 48 && label().full_match(trimmed).has_value();
}

std::int64_t countLineBreaks(TextView text) {
  std::int64_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\n') {
      ++breaks;
    } else if (text[i] == U'\r') {
      ++breaks;
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    }
  }
  return breaks;
}

bool hasFewerLineBreaks(TextView a, TextView b) {
  const std::int64_t breaks = countLineBreaks(a);
  return breaks > 0 && countLineBreaks(b) < breaks;
}

bool isSectionHeaderCollapse(const RangeEdit& edit, const FocusedTextInfo& live) {
  const std::optional<EditWindow> window = editWindow(edit, live, 120);
  if (!window) return false;
  for (const base::Match& match : sectionHeader().find_all(window->before)) {
    const Text name(trimSpace(match.str(1)));
    if (!isHeadingLabel(name)) continue;
    const Text prefix = patternOf({U"(?:[0-9]+[.):,]?", kEcmaSpaceClass, U"+)?"});
    const base::Regex blankBefore(patternOf({U"\\n{2,}", kEcmaSpaceClass, U"*", prefix, escaped(name), U":"}));
    const base::Regex lineBefore(patternOf({U"\\n", kEcmaSpaceClass, U"*", prefix, escaped(name), U":"}));
    if (!blankBefore.contains(window->before)) continue;
    return !blankBefore.contains(window->after) && lineBefore.contains(window->after);
  }
  return false;
}

bool isWindowBreakCollapse(const RangeEdit& edit, const FocusedTextInfo& live) {
  const TextView text = live->text;
  const std::int64_t ls = edit.start - live->sliceBase();
  const std::int64_t le = edit.end - live->sliceBase();
  if (text.empty() || ls < 0 || le > static_cast<std::int64_t>(text.size()) || ls >= le) return false;
  return hasFewerLineBreaks(text.substr(static_cast<std::size_t>(ls), static_cast<std::size_t>(le - ls)),
                            edit.replacement);
}

std::optional<std::string> isStructuralNewlineCollapse(const RangeEdit& edit, const FocusedTextInfo& live,
                                                       PostEditCounters& counters) {
  if (live->windowed && (edit.start < live->textSliceStartOffset ||
                         edit.end > live->textSliceStartOffset + static_cast<std::int64_t>(live->text.size()))) {
    counters.increment("structural_guard_partial_window_overlap");
  }
  if (!edit.expectedText.empty() && hasFewerLineBreaks(edit.expectedText, edit.replacement)) {
    return "structural_expected";
  }
  if (isSectionHeaderCollapse(edit, live)) return "section_header";
  if (isWindowBreakCollapse(edit, live)) return "window_break";
  return std::nullopt;
}

bool isStructuralHeadingEdit(const RangeEdit& edit, const FocusedTextInfo& live) {
  const std::optional<EditWindow> window = editWindow(edit, live, 120);
  if (!window) return false;
  if (count(spacedHeading(), window->after) > count(spacedHeading(), window->before)) return true;
  const std::vector<base::Match> before = heading().find_all(window->before);
  const bool touchesHeading = std::any_of(before.begin(), before.end(), [&](const base::Match& m) {
    return static_cast<std::int64_t>(m.start()) < window->editEnd &&
           static_cast<std::int64_t>(m.end()) > window->editStart && m.matched(2) &&
           isHeadingLabel(trimSpace(m.str(2)));
  });
  return touchesHeading && count(heading(), window->after) < before.size();
}

bool isInventedListMarker(const RangeEdit& edit) {
  const TextView expected = edit.expectedText;
  const TextView replacement = edit.replacement;
  if (expected.empty() || withoutSpaces(expected) == withoutSpaces(replacement)) return false;
  if (count(listMarker(), replacement) > count(listMarker(), expected)) return true;
  std::vector<Text> known;
  for (const base::Match& match : numberedHeading().find_all(expected)) known.push_back(lowered(trimSpace(match.str(1))));
  for (const base::Match& match : numberedHeading().find_all(replacement)) {
    const TextView name = trimSpace(match.str(1));
    if (name.empty() || !isHeadingLabel(name)) continue;
    if (std::find(known.begin(), known.end(), lowered(name)) == known.end()) return true;
  }
  return false;
}

bool isWhitespacePunctuationArtifact(const RangeEdit& edit, const FocusedTextInfo& live) {
  const std::optional<EditWindow> window = editWindow(edit, live, 80);
  if (!window) return false;
  if (count(spaceBeforePunctuation(), window->after) > count(spaceBeforePunctuation(), window->before)) return true;
  return count(doubleSpace(), window->after) > count(doubleSpace(), window->before);
}

Text expectedTextForLog(const RangeEdit& edit, const FocusedTextInfo& live) {
  if (!edit.expectedText.empty()) return edit.expectedText;
  const auto length = static_cast<std::int64_t>(live->text.size());
  const std::int64_t from = std::clamp<std::int64_t>(edit.start - live->sliceBase(), 0, length);
  const std::int64_t to = std::clamp<std::int64_t>(edit.end - live->sliceBase(), 0, length);
  if (to <= from) return {};
  return live->text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace app
