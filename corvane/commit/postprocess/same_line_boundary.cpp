#include "corvane/commit/postprocess/same_line_boundary.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/turns/seam_words.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr std::array<std::u32string_view, 13> kContinuationHeads = {
    U"and", U"but", U"nor", U"or", U"per", U"plus", U"than", U"versus", U"vs", U"which", U"who", U"whom", U"whose"};
constexpr std::array<std::u32string_view, 10> kNewSentenceHeads = {
    U"additionally", U"furthermore", U"he", U"however", U"i", U"please", U"she", U"therefore", U"they", U"we"};
constexpr std::array<std::u32string_view, 39> kUnfinishedTails = {
    U"a",      U"although", U"an",   U"and",   U"as",     U"at",     U"because", U"but",     U"by",    U"for",
    U"from",   U"if",       U"in",   U"into",  U"nor",    U"of",     U"on",      U"or",      U"per",   U"plus",
    U"since",  U"than",     U"that", U"the",   U"though", U"to",     U"unless",  U"until",   U"versus", U"vs",
    U"when",   U"whereas",  U"whether", U"which", U"while", U"who",  U"whom",    U"whose",   U"with"};

template <std::size_t N>
bool contains(const std::array<std::u32string_view, N>& set, std::u32string_view word) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

const base::Regex& word_pattern() {
  static const base::Regex pattern(U"[A-Za-z0-9]+(?:['\u2019-][A-Za-z0-9]+)*");
  return pattern;
}

struct Word {
  std::size_t start = 0;
  std::u32string_view text;
};

std::optional<Word> first_word(std::u32string_view text) {
  const auto m = word_pattern().search(text);
  if (!m) return std::nullopt;
  return Word{.start = m->start(), .text = m->str()};
}

bool is_title_case(std::u32string_view word) {
  return !word.empty() && uc::is_upper(word.front()) && uc::to_upper(word) != word;
}

bool blank(std::u32string_view text) { return uc::strip(text).empty(); }

}  // namespace

std::string_view wire_value(SameLineBoundary value) {
  switch (value) {
    case SameLineBoundary::CONTINUE:
      return "continue";
    case SameLineBoundary::NEW_SENTENCE:
      return "new_sentence";
    case SameLineBoundary::UNKNOWN:
      break;
  }
  return "unknown";
}

SameLineBoundary classify_same_line_boundary(std::u32string_view previous, std::u32string_view current) {
  const std::u32string_view prev = strip_spaces_and_tabs_right(previous);
  const std::u32string_view curr = strip_spaces_and_tabs_left(current);
  if (blank(prev) || is_line_break_char(prev.back())) return SameLineBoundary::NEW_SENTENCE;
  if (blank(curr)) return SameLineBoundary::CONTINUE;
  if (is_line_break_char(curr.front()) || is_one_of(curr.front(), U".!?")) return SameLineBoundary::NEW_SENTENCE;
  std::u32string_view closed = uc::rstrip(previous);
  while (!closed.empty() && is_one_of(closed.back(), U")]}\"'")) closed.remove_suffix(1);
  if (!closed.empty() && is_one_of(closed.back(), U".!?:")) return SameLineBoundary::NEW_SENTENCE;
  if (is_one_of(curr.front(), U",;:")) return SameLineBoundary::CONTINUE;
  const std::optional<Word> head = first_word(curr);
  const std::u32string_view word = head ? head->text : std::u32string_view{};
  if (!is_title_case(word) && word != U"I") return SameLineBoundary::CONTINUE;
  if (contains(kContinuationHeads, uc::case_fold(word))) return SameLineBoundary::CONTINUE;
  return SameLineBoundary::UNKNOWN;
}

std::u32string lowercase_continuation_head(std::u32string_view text) {
  std::u32string out(text);
  const std::optional<Word> head = first_word(text);
  if (!head || !is_title_case(head->text) || !contains(kContinuationHeads, uc::case_fold(head->text))) return out;
  const std::u32string lowered = uc::to_lower(head->text.substr(0, 1));
  out.replace(head->start, 1, lowered);
  return out;
}

std::u32string ensure_period_before_new_sentence(std::u32string_view previous, std::u32string_view current) {
  const std::u32string unchanged(current);
  if (blank(previous) || blank(current)) return unchanged;
  const std::u32string_view prev_line = strip_spaces_and_tabs_right(previous);
  if (!prev_line.empty() && is_line_break_char(prev_line.back())) return unchanged;
  const std::u32string_view curr_line = strip_spaces_and_tabs_left(current);
  if (!curr_line.empty() && is_line_break_char(curr_line.front())) return unchanged;
  const std::u32string_view prev = uc::rstrip(previous);
  if (is_one_of(prev.back(), U".!?;:")) return unchanged;
  const std::u32string_view body = uc::lstrip(current);
  if (is_one_of(body.front(), U".!?")) return unchanged;
  const std::optional<Word> head = first_word(body);
  if (!head) return unchanged;
  const std::u32string folded = uc::case_fold(head->text);
  if (!contains(kNewSentenceHeads, folded)) return unchanged;
  if (!uc::is_upper(head->text.front()) && folded != U"i") return unchanged;
  const std::u32string tail_word = uc::case_fold(last_word(previous));
  if (contains(kUnfinishedTails, tail_word) || tail_word == U"old" || tail_word.ends_with(U"-old")) return unchanged;
  std::u32string out = U". ";
  out += body;
  const std::size_t initial = 2 + head->start;
  if (uc::is_lower(out[initial])) out.replace(initial, 1, uc::to_upper(out.substr(initial, 1)));
  return out;
}

}  // namespace corvane::postprocess
