#include "corvane/intake/commit_boundary.h"

#include <algorithm>
#include <cctype>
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

// The tail tests below read a text backwards from its end, only as far as
// their shape reaches: they run at every token over the whole buffer.

bool is_word(char32_t c) { return uc::is_word_char(c); }

// `word` (ASCII, lower case) ends at `end` in any case (Unicode simple case
// folding, as a case-blind pattern would match it).
bool word_ends_at(std::u32string_view text, std::size_t end, std::u32string_view word) {
  if (end < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const std::u32string folded = uc::case_fold(text[end - word.size() + i]);
    if (folded.size() != 1 || folded[0] != word[i]) return false;
  }
  return true;
}

std::size_t skip_space_back(std::u32string_view text, std::size_t end) {
  while (end > 0 && uc::is_whitespace(text[end - 1])) --end;
  return end;
}

// A comma or semicolon, then only whitespace.
bool ends_with_soft_punct(std::u32string_view text) {
  const std::size_t end = skip_space_back(text, text.size());
  return end > 0 && (text[end - 1] == U',' || text[end - 1] == U';');
}

// The same mark right after a decimal digit ("BP 120,").
bool digit_before_final_soft_punct(std::u32string_view text) {
  const std::size_t end = skip_space_back(text, text.size());
  return end > 1 && (text[end - 1] == U',' || text[end - 1] == U';') && uc::is_decimal_digit(text[end - 2]);
}

// The word "or", "nor" or "and", then only whitespace ("major" and "band"
// do not count).
bool ends_with_coordinator(std::u32string_view text) {
  const std::size_t end = skip_space_back(text, text.size());
  for (std::u32string_view word : {U"or", U"nor", U"and"}) {
    if (word_ends_at(text, end, word) && (end == word.size() || !is_word(text[end - word.size() - 1]))) return true;
  }
  return false;
}

// A decimal digit, optional whitespace, a ratio separator ("/", "slash" or
// "over", in any case) and optional whitespace at the end ("170 over",
// "24/"); with `second_number`, digits and optional whitespace after the
// separator ("170 over 9").
bool ends_with_ratio(std::u32string_view text, bool second_number) {
  std::size_t i = skip_space_back(text, text.size());
  if (second_number) {
    const std::size_t digits_end = i;
    while (i > 0 && uc::is_decimal_digit(text[i - 1])) --i;
    if (i == digits_end) return false;
    i = skip_space_back(text, i);
  }
  if (i > 0 && text[i - 1] == U'/') {
    i -= 1;
  } else if (word_ends_at(text, i, U"slash")) {
    i -= 5;
  } else if (word_ends_at(text, i, U"over")) {
    i -= 4;
  } else {
    return false;
  }
  i = skip_space_back(text, i);
  return i > 0 && uc::is_decimal_digit(text[i - 1]);
}

// The final run that starts with an ASCII letter and goes on with up to 31
// ASCII letters, apostrophes or hyphens, then only non-word characters
// ("Please select." gives "select", "follow-up," gives "follow-up"; a text
// ending in a digit or an underscore gives none). `fold` reads the text
// diacritic-folded.
std::optional<std::u32string> last_word(std::u32string_view text, bool fold) {
  static const base::Regex re(U"([A-Za-z][A-Za-z'-]{0,31})[^\\p{L}\\p{N}_]*$");
  auto at = [&](std::size_t i) { return fold ? fold_char(text[i]) : text[i]; };
  std::size_t end = text.size();
  while (end > 0 && !is_word(at(end - 1))) --end;
  // The run starts at most 32 characters before its last word character.
  const std::size_t from = end > 32 ? end - 32 : 0;
  const std::u32string tail = fold ? fold_diacritics(text.substr(from)) : std::u32string(text.substr(from));
  const auto m = re.search(tail);
  if (!m) return std::nullopt;
  return std::u32string(m->str(1));
}

// "next number" at the end: "next", at most one mark that is neither a word
// character nor whitespace, whitespace, "number", then only non-word
// characters, in any case ("Next, number."; not "next numbers").
bool ends_with_next_number(std::u32string_view text) {
  std::size_t i = text.size();
  while (i > 0 && !is_word(text[i - 1])) --i;
  if (!word_ends_at(text, i, U"number")) return false;
  i -= 6;
  const std::size_t j = skip_space_back(text, i);
  if (j == i) return false;
  auto next_ends_at = [&](std::size_t k) {
    return word_ends_at(text, k, U"next") && (k == 4 || !is_word(text[k - 5]));
  };
  if (next_ends_at(j)) return true;
  return j > 0 && !is_word(text[j - 1]) && !uc::is_whitespace(text[j - 1]) && next_ends_at(j - 1);
}

// One to four ASCII letters, whitespace and a digit ("to 4.5", "and 5").
bool short_word_then_digit(std::u32string_view text) {
  std::size_t i = 0;
  while (i < text.size() && i < 5 && text[i] < 0x80 && std::isalpha(static_cast<int>(text[i]))) ++i;
  if (i == 0 || i > 4) return false;
  const std::size_t letters = i;
  while (i < text.size() && uc::is_whitespace(text[i])) ++i;
  return i > letters && i < text.size() && uc::is_decimal_digit(text[i]);
}

// The last words of `text` as the phrase tests see them, single-spaced:
// enough of them to compare phrases of up to `words` words.
std::u32string phrase_tail(std::u32string_view text, std::size_t words) {
  std::u32string out;
  for (const std::u32string& word : commands::trailing_phrase_words(text, words)) {
    if (!out.empty()) out.push_back(U' ');
    out += word;
  }
  return out;
}

std::size_t word_count_of(std::u32string_view phrase) {
  return static_cast<std::size_t>(std::count(phrase.begin(), phrase.end(), U' ')) + 1;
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
  return mark == U',' && short_word_then_digit(rest);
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

void CommitBoundaryDetector::store_starter_phrases(std::set<std::string> phrases) {
  command_starter_phrases_ = std::move(phrases);
  starter_phrases_text_.clear();
  starter_phrase_words_ = 0;
  for (const std::string& phrase : command_starter_phrases_) {
    starter_phrases_text_.push_back(base::utf8_to_u32(phrase));
    starter_phrase_words_ = std::max(starter_phrase_words_, word_count_of(starter_phrases_text_.back()));
  }
}

void CommitBoundaryDetector::set_command_starter_phrases(std::set<std::string> phrases) {
  store_starter_phrases(std::move(phrases));
  command_starter_phrases_explicit_ = true;
}

void CommitBoundaryDetector::seed_command_starter_phrases(std::set<std::string> phrases) {
  if (command_starter_phrases_explicit_) return;
  store_starter_phrases(std::move(phrases));
}

void CommitBoundaryDetector::configure_list_continuation_gate(std::set<std::u32string> phrases,
                                                              ListContinuationCheck allowed) {
  gated_list_continuation_phrases_ = std::move(phrases);
  gated_phrase_words_ = 0;
  for (const std::u32string& phrase : gated_list_continuation_phrases_) {
    gated_phrase_words_ = std::max(gated_phrase_words_, word_count_of(phrase));
  }
  list_continuation_allowed_ = std::move(allowed);
}

// ---------------------------------------------------------------------------
// Holds

bool CommitBoundaryDetector::matches_ambiguous_next_number(std::u32string_view text) {
  return ends_with_next_number(text);
}

bool CommitBoundaryDetector::stamped_within(const std::optional<std::int64_t>& stamp, std::int64_t hold_ms) const {
  return stamp && now_ms() - *stamp < hold_ms;
}

bool CommitBoundaryDetector::ends_with_command_starter_phrase(std::u32string_view text) const {
  if (command_starter_phrases_.empty() || text.empty()) return false;
  // Punctuation the recogniser put between the words ("Go. To") does not
  // hide the phrase.
  const std::u32string tail = phrase_tail(text, starter_phrase_words_);
  if (tail.empty()) return false;
  for (const std::u32string& phrase : starter_phrases_text_) {
    if (is_or_ends_with_phrase(tail, phrase)) return true;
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
  const auto word = last_word(text, true);
  if (word && command_first_words_.contains(base::u32_to_utf8(uc::to_lower(*word)))) {
    stamp(last_command_starter_ms_);
  }
}

void CommitBoundaryDetector::maybe_mark_unit_starter(std::u32string_view text) {
  if (unit_matcher_->matches_prefix(text)) {
    stamp(last_unit_starter_ms_);
    return;
  }
  const auto word = last_word(text, false);
  if (word && unit_matcher_->is_first_word(*word)) {
    stamp(last_unit_starter_ms_);
    return;
  }
  reset_unit_hold();
}

void CommitBoundaryDetector::maybe_mark_digit_slash(std::u32string_view text) {
  if (ends_with_ratio(text, false)) {
    stamp(last_digit_slash_ms_);
    return;
  }
  // The stamp is not refreshed while the second number's digits arrive.
  if (last_digit_slash_ms_ && ends_with_ratio(text, true)) return;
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
  if (ends_with_ratio(pending_text, false)) return true;
  return stamped_within(last_digit_slash_ms_, config_->digit_slash_hold_ms);
}

bool CommitBoundaryDetector::is_any_hold_active_for(std::u32string_view pending_text) const {
  return is_command_hold_active_for(pending_text) || is_unit_hold_active_for(pending_text) ||
         is_digit_slash_hold_active(pending_text);
}

bool CommitBoundaryDetector::ends_with_refused_list_continuation(std::u32string_view text) const {
  if (!list_continuation_allowed_ || text.empty() || gated_list_continuation_phrases_.empty()) return false;
  const std::u32string tail = phrase_tail(text, gated_phrase_words_);
  for (const std::u32string& phrase : gated_list_continuation_phrases_) {
    if (is_or_ends_with_phrase(tail, phrase)) return !list_continuation_allowed_();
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

std::pair<std::u32string, std::u32string> CommitBoundaryDetector::split_at_word_boundary_outside_phrases(
    std::u32string_view raw_text) const {
  std::pair<std::u32string, std::u32string> split = split_at_word_boundary(raw_text);
  if (split.second.empty()) return split;
  const auto phrase_words =
      static_cast<std::size_t>(std::max(command_matcher_->max_words(), unit_matcher_->max_words()));
  const std::size_t word_cut = split.first.size();
  std::size_t cut = word_cut;
  std::size_t start = word_cut;
  // The head gives a phrase at most all but its last word.
  for (std::size_t words = 1; words < phrase_words; ++words) {
    while (start > 0 && uc::is_whitespace(raw_text[start - 1])) --start;
    if (start == 0) break;
    while (start > 0 && !uc::is_whitespace(raw_text[start - 1])) --start;
    const std::u32string_view through_kept = raw_text.substr(start);
    const std::u32string_view before_kept = raw_text.substr(start, word_cut - start);
    const bool runs_into_kept = command_matcher_->spells_leading_part(through_kept, true) ||
                                unit_matcher_->spells_leading_part(through_kept, true);
    const bool begins_phrase = command_matcher_->spells_leading_part(before_kept, false) ||
                               unit_matcher_->spells_leading_part(before_kept, false);
    if (runs_into_kept || begins_phrase) cut = start;
  }
  if (cut == word_cut) return split;
  if (blank(raw_text.substr(0, cut))) return {std::u32string(raw_text), std::u32string()};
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
  if (!ends_with_soft_punct(formatted_text)) return false;
  // The hold matchers work on the recogniser's own words.
  if (is_any_hold_active_for(raw_text.empty() ? formatted_text : raw_text)) return false;
  if (has_unclosed_brackets(formatted_text)) return false;
  if (digit_before_final_soft_punct(formatted_text)) return false;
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
  const std::int64_t needed = threshold + (ends_with_coordinator(text) ? 4 : 2);
  return approx_word_count >= needed;
}

}  // namespace corvane
