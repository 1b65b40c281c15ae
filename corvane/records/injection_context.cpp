/*
 * Measures, trims and marks the text on both sides of an insertion point. The free word helpers
 * split at whitespace and copy out slices with the inner spacing intact; clipped_for_join uses
 * them to build a narrowed record, and render trims the edges that face the caret and puts
 * INSERTION_MARKER between them. The queries work from the stored texts on each call and cache
 * nothing. Word limits that come from settings pass through context_words_setting, which turns
 * unusable input into the caller's fallback instead of an error.
 */
#include "corvane/records/injection_context.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/unicode.h"
#include "platform/env/environment.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

// Half-open range of offsets: `end` is one past the word's last character, so the length is end -
// start.
struct WordSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The maximal runs of non-whitespace, in one pass.
std::vector<WordSpan> word_spans(std::u32string_view text) {
  std::vector<WordSpan> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && uc::is_whitespace(text[i])) ++i;
    // Trailing whitespace leads here with no word left; without the break an empty span would be
    // added.
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !uc::is_whitespace(text[i])) ++i;
    words.push_back({start, i});
  }
  return words;
}

bool is_space_or_tab(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string_view without_trailing_spaces_and_tabs(std::u32string_view text) {
  while (!text.empty() && is_space_or_tab(text.back())) text.remove_suffix(1);
  return text;
}

std::u32string_view without_leading_spaces_and_tabs(std::u32string_view text) {
  while (!text.empty() && is_space_or_tab(text.front())) text.remove_prefix(1);
  return text;
}

// The pattern wants the marker alone on its line, so "milk\n2)" matches and "see 2)" does not. The
// function-local static builds it once, on first use, even when several threads call at the same
// time.
const base::Regex& list_marker_at_caret() {
  static const base::Regex pattern(U"(?:^|\\n)[ \\t]*(?:[-\u2022]|\\d+[.)])[ \\t]*$");
  return pattern;
}

bool is_blank(std::u32string_view text) { return uc::strip(text).empty(); }

}  // namespace

InjectionContext::InjectionContext(std::u32string text_before, std::u32string text_after, std::string source,
                                   std::string boundary)
    : text_before_(std::move(text_before)),
      text_after_(std::move(text_after)),
      source_(std::move(source)),
      boundary_(std::move(boundary)) {}

bool InjectionContext::is_empty() const { return is_blank(text_before_) && is_blank(text_after_); }

bool InjectionContext::continues_after_insertion() const {
  const std::u32string_view after = uc::lstrip(text_after_);
  if (after.empty()) return false;
  // A digit, an opening bracket or a capital as the first visible character gives false.
  return uc::is_letter(after.front()) && uc::is_lower(after.front());
}

bool InjectionContext::insertion_starts_sentence(bool verbatim) const {
  (void)verbatim;
  // Blank text before the caret counts as a start only when the record has a source; with source
  // "none" nothing is known about the position.
  if (is_blank(text_before_)) return source_ != "none";
  // Only spaces and tabs go at first, because a full strip would also remove the line break that
  // the next test looks for.
  const std::u32string_view s = without_trailing_spaces_and_tabs(text_before_);
  if (!s.empty() && (s.back() == U'\n' || s.back() == U'\r')) return true;
  // This has to run before closing marks are peeled off: "2)" would be reduced to "2" and no
  // longer count as a start.
  if (list_marker_at_caret().search(s)) return true;
  std::u32string_view t = uc::rstrip(s);
  // Closing brackets and quotes can hide the stop: `(Done.)` is cut to `(Done.`, which ends in a
  // full stop and gives true.
  while (!t.empty() && (t.back() == U')' || t.back() == U']' || t.back() == U'"' || t.back() == U'\'')) {
    t.remove_suffix(1);
  }
  t = uc::rstrip(t);
  // Nothing but closing marks stood before the caret.
  if (t.empty()) return true;
  return t.back() == U'.' || t.back() == U'!' || t.back() == U'?';
}

InjectionContext InjectionContext::clipped_for_join() const {
  // tail_words keeps the whitespace after the last word, so a line break right before the caret
  // survives clipping and insertion_starts_sentence still sees it.
  return InjectionContext(tail_words(text_before_, JOIN_PROMPT_WORDS_BEFORE),
                          head_words(text_after_, JOIN_PROMPT_WORDS_AFTER), source_, boundary_);
}

std::u32string InjectionContext::render() const {
  if (is_empty()) return {};
  const std::u32string_view before = without_trailing_spaces_and_tabs(text_before_);
  const std::u32string_view after = without_leading_spaces_and_tabs(text_after_);
  std::u32string out(before);
  // Exactly one space separates text and marker, but none is added next to a line break or at an
  // empty side: "Hi  " and " there" give "Hi [[INSERT HERE]] there".
  if (!before.empty() && before.back() != U'\n') out += U' ';
  out += INSERTION_MARKER;
  if (!after.empty() && after.front() != U'\n') out += U' ';
  out += after;
  return out;
}

std::u32string normalized_for_tail_match(std::u32string_view text) {
  std::u32string joined;
  for (const WordSpan& word : word_spans(text)) {
    if (!joined.empty()) joined += U' ';
    joined += text.substr(word.start, word.end - word.start);
  }
  return uc::case_fold(joined);
}

int context_words_setting(std::optional<std::string_view> value, int fallback) {
  if (!value) return fallback;
  std::string_view text = *value;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return fallback;
  // The sign is only noted here and applied after the digit check, so "-5" gives 0 while "-5x"
  // gives the fallback.
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return fallback;
  // Digits only; the value saturates, so an integer of any length clamps.
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return fallback;
    // Capping at MAX_CONTEXT_WORDS + 1 on every step keeps the multiplication far from overflow:
    // "9999" runs 9, 99, 401, 401 and ends as 400.
    magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), MAX_CONTEXT_WORDS + 1);
  }
  if (negative) return 0;
  return static_cast<int>(std::min<std::int64_t>(magnitude, MAX_CONTEXT_WORDS));
}

int env_int(std::string_view key, int fallback) {
  // This string must outlive the call below, which receives only a view into it.
  const std::optional<std::string> value = platform::env::get(key);
  return context_words_setting(value ? std::optional<std::string_view>(*value) : std::nullopt, fallback);
}

std::u32string tail_words(std::u32string_view text, int limit) {
  if (limit <= 0 || text.empty()) return {};
  // Backwards from the end, stopping at the limit-th word's start.
  std::size_t i = text.size();
  // `start` moves only once a whole word has been passed, so leading whitespace is dropped even if
  // the text has fewer words than the limit. With limit 2, "a b c " gives "b c ".
  std::size_t start = text.size();
  int seen = 0;
  while (i > 0 && seen < limit) {
    while (i > 0 && uc::is_whitespace(text[i - 1])) --i;
    if (i == 0) break;
    while (i > 0 && !uc::is_whitespace(text[i - 1])) --i;
    start = i;
    ++seen;
  }
  if (seen == 0) return std::u32string(text);
  return std::u32string(text.substr(start));
}

std::u32string head_words(std::u32string_view text, int limit) {
  if (limit <= 0 || text.empty()) return {};
  std::size_t i = 0;
  std::size_t end = 0;
  int seen = 0;
  while (i < text.size() && seen < limit) {
    while (i < text.size() && uc::is_whitespace(text[i])) ++i;
    if (i == text.size()) break;
    while (i < text.size() && !uc::is_whitespace(text[i])) ++i;
    // `end` stays at the last complete word, which drops the whitespace after it: with limit 2, "
    // a b c" gives " a b".
    end = i;
    ++seen;
  }
  if (seen == 0) return std::u32string(text);
  return std::u32string(text.substr(0, end));
}

}  // namespace corvane
