#include "corvane/intake/commit_boundary.h"

#include <string_view>

#include "base/json.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/text/text_folding.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

// Trimmed and lower-cased, as UTF-32.
std::u32string trimmed_lower(const std::string& utf8) {
  const std::u32string text = base::utf8_to_u32(utf8);
  return uc::to_lower(uc::strip(text));
}

// The words of `text` joined by single spaces: every whitespace run becomes
// one space and the ends are trimmed.
std::u32string collapse_whitespace(std::u32string_view text) {
  std::u32string out;
  for (const WordPair& pair : split_words_keeping_separators(text)) {
    if (pair.word.empty()) continue;
    if (!out.empty()) out.push_back(U' ');
    out += pair.word;
  }
  return out;
}

// Pattern sources are written with "\s" for whitespace and "\w" for a word
// character; both are spliced in as the engine's own classes, so that the
// patterns agree with base::unicode::is_whitespace and is_word_char.
std::u32string engine_classes(std::u32string_view source) {
  static const std::u32string kSpaceInner(base::kWhitespaceClass.substr(1, base::kWhitespaceClass.size() - 2));
  std::u32string out;
  bool in_class = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char32_t c = source[i];
    if (c == U'\\' && i + 1 < source.size()) {
      const char32_t next = source[++i];
      if (next == U's') {
        out += in_class ? kSpaceInner : U"[" + kSpaceInner + U"]";
      } else if (next == U'w') {
        out += in_class ? U"\\p{L}\\p{N}_" : U"[\\p{L}\\p{N}_]";
      } else {
        out += c;
        out += next;
      }
      continue;
    }
    if (c == U'[') in_class = true;
    if (c == U']') in_class = false;
    out += c;
  }
  return out;
}

base::Regex compile(std::u32string_view source, base::RegexFlags flags = base::RegexFlags::none) {
  return base::Regex(engine_classes(source), flags);
}

constexpr base::RegexFlags kAnyCase = base::RegexFlags::case_insensitive;

// Patterns of the holds and the predicates.
const base::Regex& soft_punct_re() {
  static const base::Regex re = compile(U"[,;]\\s*$");
  return re;
}
const base::Regex& digit_comma_re() {
  static const base::Regex re = compile(U"\\d[,;]\\s*$");
  return re;
}
// A digit and a ratio separator (a slash, "slash" or "over") at the end.
const base::Regex& digit_slash_start_re() {
  static const base::Regex re = compile(U"\\d\\s*(?:/|slash|over)\\s*$", kAnyCase);
  return re;
}
// The same with the digits of the second number after it.
const base::Regex& digit_slash_continue_re() {
  static const base::Regex re = compile(U"\\d\\s*(?:/|slash|over)\\s*\\d+\\s*$", kAnyCase);
  return re;
}
const base::Regex& trailing_coordinator_re() {
  static const base::Regex re = compile(U"\\b(?:or|nor|and)\\s*$", kAnyCase);
  return re;
}
// "next number" at the end: a complete command, or the start of "next
// number three".
const base::Regex& ambiguous_next_number_re() {
  static const base::Regex re = compile(U"\\bnext[^\\w\\s]?\\s+number[^\\w]*$", kAnyCase);
  return re;
}
// The final run that starts with an ASCII letter, up to 32 letters,
// apostrophes and hyphens, then only non-word characters.
const base::Regex& last_word_re() {
  static const base::Regex re = compile(U"([A-Za-z][A-Za-z'-]{0,31})[^\\w]*$");
  return re;
}
// One to four ASCII letters, whitespace and a digit ("to 4.5", "and 5").
const base::Regex& short_word_then_digit_re() {
  static const base::Regex re = compile(U"[A-Za-z]{1,4}\\s+\\d");
  return re;
}

std::optional<std::u32string> last_word(std::u32string_view text) {
  const auto m = last_word_re().search(text);
  if (!m) return std::nullopt;
  return std::u32string(m->str(1));
}

bool is_digit(char32_t c) { return uc::is_numeric(c); }

constexpr std::u32string_view kSplitMarks = U".,;:!?";
constexpr std::u32string_view kDashes = U"-\u2013\u2014";

bool is_split_mark(char32_t c) { return kSplitMarks.find(c) != std::u32string_view::npos; }

bool blank(std::u32string_view text) { return uc::strip(text).empty(); }

// `text` ends with a space and `phrase`, or is `phrase`.
bool is_or_ends_with_phrase(std::u32string_view text, std::u32string_view phrase) {
  if (text == phrase) return true;
  return text.size() > phrase.size() && text.ends_with(phrase) && text[text.size() - phrase.size() - 1] == U' ';
}

// Whether cutting `stripped` right after the mark at `index` would cut a
// number in two; `suffix` is the text after the mark.
bool looks_like_numeric_punctuation_split(std::u32string_view stripped, std::size_t index,
                                          std::u32string_view suffix) {
  if (index == 0 || index >= stripped.size()) return false;
  const char32_t mark = stripped[index];
  if (mark != U'.' && mark != U',') return false;
  std::size_t left = index;
  while (left > 0 && uc::is_whitespace(stripped[left - 1])) --left;
  if (left == 0 || !is_digit(stripped[left - 1])) return false;
  std::u32string_view rest = uc::lstrip(suffix);
  if (rest.empty()) return false;
  if (is_digit(rest.front())) return true;
  if (kDashes.find(rest.front()) != std::u32string_view::npos) {
    rest = uc::lstrip(rest.substr(1));
    return !rest.empty() && is_digit(rest.front());
  }
  return mark == U',' && short_word_then_digit_re().match_at(rest).has_value();
}

// A decimal, a list of numbers or a range anywhere in `suffix`.
bool suffix_contains_numeric_punctuation_continuation(std::u32string_view suffix) {
  const std::u32string_view rest = uc::lstrip(suffix);
  if (rest.empty()) return false;
  for (std::size_t k = 0; k < rest.size(); ++k) {
    if (rest[k] != U'.' && rest[k] != U',') continue;
    if (looks_like_numeric_punctuation_split(rest, k, rest.substr(k + 1))) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and vocabulary

CommitBoundaryDetector::CommitBoundaryDetector(std::shared_ptr<BoundaryConfig> config,
                                               std::shared_ptr<commands::CommandPrefixMatcher> command_matcher,
                                               std::shared_ptr<const commands::UnitPhraseMatcher> unit_matcher,
                                               MonotonicMsClock clock)
    : config_(config ? std::move(config) : std::make_shared<BoundaryConfig>()),
      command_matcher_(command_matcher ? std::move(command_matcher)
                                       : std::make_shared<commands::CommandPrefixMatcher>()),
      unit_matcher_(unit_matcher ? std::move(unit_matcher) : std::make_shared<const commands::UnitPhraseMatcher>()),
      clock_(clock ? std::move(clock) : MonotonicMsClock(&steady_now_ms)) {}

std::set<std::string> CommitBoundaryDetector::normalize_command_first_words(const base::Json& value) {
  std::set<std::string> words;
  if (!value.is_array()) return words;
  for (const auto& item : value) {
    if (!item.is_string()) continue;
    std::u32string word = trimmed_lower(item.get_ref<const std::string&>());
    if (!word.empty()) words.insert(base::u32_to_utf8(word));
  }
  return words;
}

std::set<std::string> CommitBoundaryDetector::normalize_command_starter_phrases(const base::Json& value) {
  std::set<std::string> phrases;
  if (!value.is_array()) return phrases;
  for (const auto& item : value) {
    if (!item.is_string()) continue;
    std::u32string phrase = collapse_whitespace(trimmed_lower(item.get_ref<const std::string&>()));
    if (phrase.find(U' ') != std::u32string::npos) phrases.insert(base::u32_to_utf8(phrase));
  }
  return phrases;
}

void CommitBoundaryDetector::set_command_starter_phrases(std::set<std::string> phrases) {
  command_starter_phrases_ = std::move(phrases);
  command_starter_phrases_explicit_ = true;
}

void CommitBoundaryDetector::seed_command_starter_phrases(std::set<std::string> phrases) {
  if (command_starter_phrases_explicit_) return;
  command_starter_phrases_ = std::move(phrases);
}

void CommitBoundaryDetector::configure_list_continuation_gate(std::set<std::u32string> phrases,
                                                              ListContinuationCheck allowed) {
  gated_list_continuation_phrases_ = std::move(phrases);
  list_continuation_allowed_ = std::move(allowed);
}

// ---------------------------------------------------------------------------
// Holds

std::u32string CommitBoundaryDetector::normalize_phrase_text(std::u32string_view text) {
  std::u32string spaced = fold_diacritics(text);
  for (char32_t& c : spaced) {
    if (!uc::is_word_char(c) && !uc::is_whitespace(c)) c = U' ';
  }
  return collapse_whitespace(uc::to_lower(spaced));
}

bool CommitBoundaryDetector::matches_ambiguous_next_number(std::u32string_view text) {
  return ambiguous_next_number_re().contains(text);
}

bool CommitBoundaryDetector::stamped_within(const std::optional<std::int64_t>& stamp, std::int64_t hold_ms) const {
  return stamp && now_ms() - *stamp < hold_ms;
}

bool CommitBoundaryDetector::ends_with_command_starter_phrase(std::u32string_view text) const {
  if (command_starter_phrases_.empty() || text.empty()) return false;
  const std::u32string normalized = normalize_phrase_text(text);
  if (normalized.empty()) return false;
  for (const std::string& phrase : command_starter_phrases_) {
    if (is_or_ends_with_phrase(normalized, base::utf8_to_u32(phrase))) return true;
  }
  return false;
}

void CommitBoundaryDetector::maybe_mark_command_starter(std::u32string_view text) {
  if (matches_ambiguous_next_number(text) || command_matcher_->matches_prefix(text) ||
      ends_with_command_starter_phrase(text)) {
    stamp(last_command_starter_ms_);
    return;
  }
  if (command_first_words_.empty()) return;
  const auto word = last_word(fold_diacritics(text));
  if (word && command_first_words_.contains(base::u32_to_utf8(uc::to_lower(*word)))) {
    stamp(last_command_starter_ms_);
  }
}

void CommitBoundaryDetector::maybe_mark_unit_starter(std::u32string_view text) {
  if (unit_matcher_->matches_prefix(text)) {
    stamp(last_unit_starter_ms_);
    return;
  }
  const auto word = last_word(text);
  if (word && unit_matcher_->is_first_word(*word)) {
    stamp(last_unit_starter_ms_);
    return;
  }
  reset_unit_hold();
}

void CommitBoundaryDetector::maybe_mark_digit_slash(std::u32string_view text) {
  if (digit_slash_start_re().contains(text)) {
    stamp(last_digit_slash_ms_);
    return;
  }
  // The stamp is not refreshed while the second number's digits arrive.
  if (last_digit_slash_ms_ && digit_slash_continue_re().contains(text)) return;
  reset_digit_slash_hold();
}

bool CommitBoundaryDetector::is_command_hold_active_for(std::u32string_view pending_text) const {
  const BoundaryConfig& cfg = *config_;
  if (!pending_text.empty()) {
    if (matches_ambiguous_next_number(pending_text)) {
      return unstamped_or_within(last_command_starter_ms_, cfg.command_hold_ms);
    }
    if (ends_with_command_starter_phrase(pending_text)) {
      return unstamped_or_within(last_command_starter_ms_, cfg.command_starter_phrase_hold_ms);
    }
    if (command_matcher_->matches_full(pending_text)) return false;
    if (command_matcher_->matches_prefix(pending_text)) {
      return unstamped_or_within(last_command_starter_ms_, cfg.command_hold_ms);
    }
  }
  return stamped_within(last_command_starter_ms_, cfg.command_hold_ms);
}

bool CommitBoundaryDetector::is_unit_hold_active_for(std::u32string_view pending_text) const {
  const std::int64_t hold = config_->unit_hold_ms;
  if (!pending_text.empty() && unit_matcher_->matches_prefix(pending_text)) {
    return unstamped_or_within(last_unit_starter_ms_, hold);
  }
  return stamped_within(last_unit_starter_ms_, hold);
}

bool CommitBoundaryDetector::is_digit_slash_hold_active(std::u32string_view pending_text) const {
  // The second number has not begun: no time limit.
  if (digit_slash_start_re().contains(pending_text)) return true;
  return stamped_within(last_digit_slash_ms_, config_->digit_slash_hold_ms);
}

bool CommitBoundaryDetector::is_any_hold_active_for(std::u32string_view pending_text) const {
  return is_command_hold_active_for(pending_text) || is_unit_hold_active_for(pending_text) ||
         is_digit_slash_hold_active(pending_text);
}

bool CommitBoundaryDetector::ends_with_refused_list_continuation(std::u32string_view text) const {
  if (!list_continuation_allowed_ || text.empty() || gated_list_continuation_phrases_.empty()) return false;
  const std::u32string normalized = normalize_phrase_text(text);
  for (const std::u32string& phrase : gated_list_continuation_phrases_) {
    if (is_or_ends_with_phrase(normalized, phrase)) return !list_continuation_allowed_();
  }
  return false;
}

bool CommitBoundaryDetector::matches_complete_command(std::u32string_view text) const {
  // A bare starter is itself a registered trigger; dispatching it would
  // split it from its argument.
  if (ends_with_command_starter_phrase(text)) return false;
  if (ends_with_refused_list_continuation(text)) return false;
  return command_matcher_->matches_full(text);
}

void CommitBoundaryDetector::reset_all_holds() {
  reset_command_hold();
  reset_unit_hold();
  reset_digit_slash_hold();
}

// ---------------------------------------------------------------------------
// Splits and predicates

bool CommitBoundaryDetector::has_unclosed_brackets(std::u32string_view text) {
  std::int64_t depth = 0;
  for (char32_t c : text) {
    if (c == U'(' || c == U'[' || c == U'{') ++depth;
    if (c == U')' || c == U']' || c == U'}') --depth;
  }
  return depth > 0;
}

bool CommitBoundaryDetector::should_defer_dispatch_for_fragment(std::u32string_view text) {
  const std::u32string_view rest = uc::rstrip(text);
  if (rest.empty()) return false;
  const char32_t last = rest.back();
  if (std::u32string_view(U".!?;:)").find(last) != std::u32string_view::npos) return false;
  if (uc::is_decimal_digit(last)) {
    if (rest.size() == 1) return true;
    const char32_t before = rest[rest.size() - 2];
    if (uc::is_whitespace(before) || before == U',' || before == U'(') return true;
  }
  return uc::is_letter(last);
}

std::pair<std::u32string, std::u32string> CommitBoundaryDetector::split_at_word_boundary(
    std::u32string_view raw_text) {
  const std::pair<std::u32string, std::u32string> whole{std::u32string(raw_text), std::u32string()};
  const std::u32string_view stripped = uc::rstrip(raw_text);
  if (stripped.empty()) return whole;
  const char32_t last = stripped.back();
  if (!uc::is_letter(last) && !is_digit(last)) return whole;
  if (stripped.size() != raw_text.size()) return whole;
  std::size_t cut = raw_text.size();
  while (cut > 0 && !uc::is_whitespace(raw_text[cut - 1])) --cut;
  // No whitespace, or only a leading one: a single word is never split.
  if (cut <= 1) return whole;
  return {std::u32string(raw_text.substr(0, cut)), std::u32string(raw_text.substr(cut))};
}

std::pair<std::u32string, std::u32string> CommitBoundaryDetector::split_at_last_punctuation(
    std::u32string_view raw_text) {
  const std::pair<std::u32string, std::u32string> whole{std::u32string(raw_text), std::u32string()};
  if (blank(raw_text)) return whole;
  const std::u32string_view text = uc::rstrip(raw_text);
  for (std::size_t i = text.size(); i-- > 0;) {
    const char32_t mark = text[i];
    if (!is_split_mark(mark)) continue;
    const std::u32string_view before = text.substr(0, i);
    const std::u32string_view after = text.substr(i + 1);
    if (blank(before) || blank(after)) return whole;
    if (looks_like_numeric_punctuation_split(text, i, after)) continue;
    if (mark == U',' && suffix_contains_numeric_punctuation_continuation(after)) continue;
    return {std::u32string(text.substr(0, i + 1)), std::u32string(after)};
  }
  return whole;
}

bool CommitBoundaryDetector::is_soft_punct_eligible(std::u32string_view formatted_text,
                                                    std::int64_t approx_word_count, bool is_speaking,
                                                    std::u32string_view raw_text) const {
  if (formatted_text.empty()) return false;
  if (!soft_punct_re().contains(formatted_text)) return false;
  // The hold matchers work on the recogniser's own words.
  if (is_any_hold_active_for(raw_text.empty() ? formatted_text : raw_text)) return false;
  if (has_unclosed_brackets(formatted_text)) return false;
  if (digit_comma_re().contains(formatted_text)) return false;
  const BoundaryConfig& cfg = *config_;
  return approx_word_count >=
         (is_speaking ? cfg.soft_punct_fire_during_speech_min_words : cfg.soft_punct_min_words);
}

bool CommitBoundaryDetector::can_dispatch_sentence_end_during_speech(std::int64_t approx_word_count,
                                                                     std::int64_t buffer_age_ms,
                                                                     std::u32string_view pending_text) const {
  const BoundaryConfig& cfg = *config_;
  return approx_word_count >= cfg.sentence_end_min_words && buffer_age_ms >= cfg.sentence_end_min_age_ms &&
         !is_any_hold_active_for(pending_text);
}

bool CommitBoundaryDetector::can_stream_commit_on_word_count(std::int64_t approx_word_count,
                                                             std::u32string_view pending_text) const {
  const std::u32string_view text = uc::strip(pending_text);
  if (text.empty()) return false;
  const std::int64_t threshold = config_->speaking_word_commit_threshold;
  if (approx_word_count < threshold) return false;
  if (is_any_hold_active_for(text)) return false;
  if (text.find_first_of(U"\n\r") != std::u32string_view::npos) return true;
  if (text.find_first_of(U",;:") != std::u32string_view::npos) return true;
  const std::int64_t needed = threshold + (trailing_coordinator_re().contains(text) ? 4 : 2);
  return approx_word_count >= needed;
}

}  // namespace corvane
