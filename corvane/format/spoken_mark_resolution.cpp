/*
 * Replaces ambiguous spoken words such as "colon", "period" and "quote" with marks, or keeps them
 * as words, in one left-to-right pass. For a candidate not yet judged, the pass gathers the words
 * and marks around it, asks local_verdict, and appends the text since the last candidate and the
 * chosen mark or word to an Output. Verdicts are judged on the original text, while quote
 * direction and spacing depend on the output built so far, so candidates must be handled in order.
 * Reported positions refer to the finished text.
 */
#include "corvane/format/spoken_mark_resolution.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/commands/registry.h"
#include "corvane/format/quote_punctuation.h"
#include "corvane/format/spoken_mark_context.h"
#include "corvane/format/spoken_mark_verdict.h"
#include "corvane/text/text_folding.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

constexpr std::u32string_view kWordOrMarkCandidateWords[] = {U"colon", U"period"};
// A closing quote pulls these inside it.
const std::u32string kMarksPulledInsideClosingQuote = std::u32string(MARKS_MOVED_INSIDE_CLOSING_QUOTE) + U"!?";
constexpr char32_t kQuote = U'"';

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }
bool one_of(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

std::u32string_view rstrip_chars(std::u32string_view text, std::u32string_view set) {
  while (!text.empty() && one_of(set, text.back())) text.remove_suffix(1);
  return text;
}

const base::Regex& candidate_pattern() {
  static const base::Regex pattern = whole_word_pattern(
      std::vector<std::u32string_view>(std::begin(commands::AMBIGUOUS_CANDIDATE_WORDS), std::end(commands::AMBIGUOUS_CANDIDATE_WORDS)));
  return pattern;
}

const base::Regex& word_or_mark_pattern() {
  static const base::Regex pattern = whole_word_pattern(
      std::vector<std::u32string_view>(std::begin(kWordOrMarkCandidateWords), std::end(kWordOrMarkCandidateWords)));
  return pattern;
}

const base::Regex& trailing_auto_comma_pattern() {
  static const base::Regex pattern(U",[\\x{9}-\\x{D}\\x{1C}-\\x{1F}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}"
                                   U"\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]+[a-z]");
  return pattern;
}

const base::Regex& spoken_of_pattern() {
  static const base::Regex pattern(U"[ \\t]+of\\b");
  return pattern;
}

bool has_word_char(std::u32string_view text) { return std::any_of(text.begin(), text.end(), uc::is_word_char); }

struct Span {
  std::size_t start;
  std::size_t end;
};

bool rule_alnum(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }
bool rule_joiner(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'-'; }

// The word runs of `text`: ASCII letters and digits joined by single
// apostrophes, U+2019 or hyphens.
std::vector<Span> rule_word_spans(std::u32string_view text) {
  std::vector<Span> spans;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!rule_alnum(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (true) {
      while (i < text.size() && rule_alnum(text[i])) ++i;
      // A joiner counts when an alphanumeric follows: "don't" is one word, while "a--b" and a
      // trailing "a-" end the word at "a".
      if (i + 1 < text.size() && rule_joiner(text[i]) && rule_alnum(text[i + 1])) {
        ++i;
        continue;
      }
      break;
    }
    spans.push_back({start, i});
  }
  return spans;
}

struct WordWindow {
  // Keep only the first or the last `count` words; all when absent.
  std::optional<std::size_t> count;
  // Which side the count is taken from: of ten words, a count of 8 leaves indices 2 to 9 when true
  // and 0 to 7 when false.
  bool from_end = false;
};

// The words, lower-cased (the case folding of these characters).
WordList rule_words(std::u32string_view text, WordWindow window) {
  const std::vector<Span> spans = rule_word_spans(text);
  std::size_t first = 0;
  std::size_t last = spans.size();
  if (window.count && *window.count < spans.size()) {
    if (window.from_end) {
      first = spans.size() - *window.count;
    } else {
      last = *window.count;
    }
  }
  WordList words;
  words.reserve(last - first);
  for (std::size_t k = first; k < last; ++k) {
    std::u32string word(text.substr(spans[k].start, spans[k].end - spans[k].start));
    for (char32_t& c : word) {
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    }
    words.push_back(std::move(word));
  }
  return words;
}

// The rules look at most four words back and one ahead, and at whether
// `before` holds two words; a wider window changes no verdict.
constexpr WordWindow kBeforeWindow{8, true};
constexpr WordWindow kAfterWindow{8, false};

// The output being built: segments, their total length and the candidates.
struct Output {
  std::vector<std::u32string> segments;
  // Kept equal to the summed segment sizes, because candidate positions and period offsets are
  // read from it without joining.
  std::size_t length = 0;
  std::vector<LocalCandidate> candidates;

  void add(std::u32string segment) {
    length += segment.size();
    segments.push_back(std::move(segment));
  }
  void drop_last() {
    length -= segments.back().size();
    segments.pop_back();
  }
  std::u32string joined() const {
    std::u32string out;
    out.reserve(length);
    for (const std::u32string& segment : segments) out += segment;
    return out;
  }
};

}  // namespace

std::string LocalCandidate::describe() const { return kind + ":" + source + ":" + verdict; }

std::vector<std::int64_t> LocalResolution::positions() const {
  std::vector<std::int64_t> out;
  out.reserve(candidates.size());
  for (const LocalCandidate& candidate : candidates) out.push_back(candidate.position);
  return out;
}

std::string LocalResolution::describe() const {
  std::string out;
  for (const LocalCandidate& candidate : candidates) {
    if (!out.empty()) out += ",";
    out += candidate.describe();
  }
  return out;
}

// Words go into the pattern unescaped and must hold no pattern syntax; sorting makes the result
// independent of the order given. The boundaries include apostrophes and hyphens, so "semi-colon"
// and "period's" are not candidates.
base::Regex whole_word_pattern(std::vector<std::u32string_view> words) {
  std::sort(words.begin(), words.end());
  std::u32string pattern = U"(?i)(?<![A-Za-z0-9_'\u2019\\-])(";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) pattern += U"|";
    pattern += words[i];
  }
  pattern += U")(?![A-Za-z0-9_'\u2019\\-])";
  return base::Regex(pattern);
}

bool contains_ambiguous_spoken_punctuation(std::u32string_view text) {
  return !text.empty() && candidate_pattern().contains(fold_diacritics(text));
}

bool contains_word_or_mark_candidate(std::u32string_view text) {
  return !text.empty() && word_or_mark_pattern().contains(fold_diacritics(text));
}

// Uses the same pattern and folding as the resolver, so these offsets can be compared with
// already_judged there.
std::set<std::int64_t> candidate_positions(std::u32string_view text) {
  std::set<std::int64_t> out;
  candidate_pattern().for_each(fold_diacritics(text),
                               [&](const base::Match& m) { out.insert(static_cast<std::int64_t>(m.start())); });
  return out;
}

// Takes the text unfolded, so an accented letter ends a word: "café" gives "caf".
std::vector<std::u32string> spoken_mark_words(std::u32string_view text) { return rule_words(text, {}); }

LocalResolution resolve_ambiguous_spoken_punctuation(std::u32string_view text,
                                                     const LocalResolutionOptions& options) {
  // Offsets found in the folded text are used on the original too, so folding must keep code
  // points one to one.
  const std::u32string folded = fold_diacritics(text);
  const std::vector<base::Match> matches = candidate_pattern().find_all(folded);
  if (matches.empty()) return LocalResolution{std::u32string(text)};

  const std::u32string_view context_before = options.context_before;
  const std::u32string_view context_after = options.context_after;
  const std::u32string folded_context_before = fold_diacritics(context_before);
  const WordList context_words_after = rule_words(fold_diacritics(context_after), kAfterWindow);
  Output out;
  std::vector<std::size_t> word_period_positions;
  // First offset of the input not yet copied or dropped. It must not pass the next candidate's
  // start, so the steps at the end of the loop skip blanks and marks, not words.
  std::size_t cursor = 0;
  bool closer_pulled = false;

  for (const base::Match& match : matches) {
    const std::size_t start = match.start();
    const std::size_t end = match.end();
    // The cursor stays put, so the word is copied unchanged with the next prefix or the tail.
    if (options.already_judged && options.already_judged->contains(static_cast<std::int64_t>(start))) continue;
    const std::string kind = [&] {
      const std::u32string folded_kind = uc::case_fold(match.str());
      return std::string(folded_kind.begin(), folded_kind.end());
    }();
    const bool is_quote = kind == "quote";
    const bool is_period = kind == "period";
    const std::u32string_view text_before = text.substr(0, start);
    const std::u32string_view text_after = text.substr(end);
    const std::u32string_view folded_before = std::u32string_view(folded).substr(0, start);

    WordList before = rule_words(current_sentence_before(folded_context_before, folded_before), kBeforeWindow);
    bool stop_before = ends_with_sentence_stop(text_before, context_before);
    const bool continues_after_period = is_period && continues_lowercase_after(text_after);
    // A stop just before "period" leaves the current sentence without words. If the sentence it
    // closed still owes the noun, the stop is disregarded and that sentence's words become the
    // context.
    if (is_period && stop_before) {
      WordList closed =
          rule_words(sentence_closed_by_adjacent_stop(folded_context_before, folded_before), kBeforeWindow);
      if (period_noun_is_owed(closed, continues_after_period)) {
        before = std::move(closed);
        stop_before = false;
      }
    }
    WordList after = rule_words(std::u32string_view(folded).substr(end), kAfterWindow);
    // Tops the list up from the field: three words left in the commit take at most five from
    // there.
    for (std::size_t k = 0; k < context_words_after.size() && after.size() < *kAfterWindow.count; ++k) {
      after.push_back(context_words_after[k]);
    }
    VerdictFlags flags;
    flags.followed_by_spoken_of = spoken_of_pattern().match_at(text_after).has_value();
    const std::u32string_view trimmed_before = rstrip_chars(text_before, U" \t");
    flags.adjacent_auto_comma = !trimmed_before.empty() && trimmed_before.back() == U',';
    flags.adjacent_auto_stop = stop_before && !continues_after_period;
    flags.continues_after_period = continues_after_period;
    {
      std::u32string examined(text_after);
      // The field's text is appended so that a comma ending the commit is seen with the word after
      // the caret: "," and "and" give ", and".
      if (!context_after.empty()) {
        examined += U' ';
        examined += context_after;
      }
      flags.trailing_auto_comma = trailing_auto_comma_pattern().match_at(examined).has_value();
    }
    flags.next_word_lowercase = next_word_lowercase(text_after);
    flags.heading_mark_present = ends_with_heading_mark(text_before, context_before);

    LocalVerdict judged = kind == "colon" && options.force_literal_colon
                              ? LocalVerdict{std::string(VERDICT_WORD), "force_literal_colon"}
                              : local_verdict(std::u32string(kind.begin(), kind.end()), before, after, flags);
    // A judgement without a verdict falls back by its source, so the steps below see a definite
    // one.
    const std::string verdict = judged.verdict ? *judged.verdict
                                : keeps_word_when_undecided(judged.source) ? std::string(VERDICT_WORD)
                                                                           : std::string(VERDICT_PUNCTUATION);

    std::u32string prefix(text.substr(cursor, start - cursor));
    std::u32string pulled;
    std::u32string closer;
    std::u32string mark;
    bool hugs_next_word = false;
    bool closing_quote = false;
    if (verdict == VERDICT_PUNCTUATION) {
      prefix = rstrip_chars(prefix, U" \t");
      // A quote keeps a stop before it, which quote_is_closing looks at; a colon or period
      // displaces the marks in AUTO_PUNCTUATION.
      prefix = rstrip_chars(prefix, is_quote ? std::u32string_view(U",;") : AUTO_PUNCTUATION);
      const std::u32string emitted = out.joined() + prefix;
      if (is_quote) {
        mark = std::u32string(1, kQuote);
        closing_quote = quote_is_closing(context_before, emitted, text_after);
        if (closing_quote) {
          const std::u32string_view trailing = [&] {
            std::u32string_view rest = text_after;
            while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
            return rest;
          }();
          // The mark after a closing quote moves inside: "quote go quote!", with both candidates
          // judged as marks, becomes an opening quote, go! and a closing quote, at positions 0 and
          // 4. A comma moves when a word follows; one directly after the quote with no word behind
          // it is dropped further down.
          if (!trailing.empty() && one_of(kMarksPulledInsideClosingQuote, trailing.front()) &&
              (trailing.front() != U',' || has_word_char(trailing.substr(1)))) {
            pulled = std::u32string(1, trailing.front());
          }
        } else {
          // Trimming the prefix took its blanks, so one is put back before an opening quote.
          if (!emitted.empty() && !uc::is_whitespace(emitted.back()) &&
              !one_of(NO_SPACE_BEFORE_OPEN_QUOTE, emitted.back())) {
            prefix += U' ';
          }
          hugs_next_word = true;
        }
      } else if (is_period && !emitted.empty() && emitted.back() == kQuote &&
                 ends_in_closing_quote(std::u32string(context_before) + emitted)) {
        // The period goes inside the quotation just closed.
        mark = U".";
        closer = std::u32string(1, kQuote);
        // Here the closing quote ends the prefix, as part of the commit's own text, and is taken
        // off to be added again after the period.
        if (!prefix.empty()) {
          prefix.pop_back();
          prefix = rstrip_chars(prefix, AUTO_PUNCTUATION);
        } else {
          out.drop_last();
          // The quote was the last segment of the output. A mark pulled in before it gives way to
          // the period at the same length, so the quote's position holds. Without one the period
          // pushes the quote along: if it stood at 3, the period now lands at 3 and the quote at
          // 4.
          if (closer_pulled) {
            out.drop_last();
          } else if (!out.candidates.empty()) {
            ++out.candidates.back().position;
          }
        }
      } else {
        mark = kind == "colon" ? U":" : U".";
      }
    } else {
      mark = folded.substr(start, end - start);
      // The prefix is not yet in the output, so its size is added to get the word's offset.
      if (is_period) word_period_positions.push_back(out.length + prefix.size());
    }

    out.add(std::move(prefix));
    const bool pulled_any = !pulled.empty();
    if (pulled_any) out.add(std::move(pulled));
    // Recorded after the pulled mark and before the candidate's own, so that the length at this
    // point is the offset of the mark or word.
    out.candidates.push_back(
        LocalCandidate{kind, judged.source, verdict, static_cast<std::int64_t>(out.length)});
    out.add(std::move(mark));
    // An empty closer must not become a segment, or a later drop_last would remove it instead of
    // the quote.
    if (!closer.empty()) out.add(std::move(closer));
    closer_pulled = pulled_any;

    cursor = end;
    if (verdict != VERDICT_PUNCTUATION) continue;
    const auto skip_blanks = [&] {
      while (cursor < text.size() && is_blank(text[cursor])) ++cursor;
    };
    if (pulled_any) {
      skip_blanks();
      // Passes the mark that was already written inside the quote; otherwise it would appear
      // twice.
      if (cursor < text.size()) ++cursor;
    } else if (hugs_next_word) {
      // An opening quote touches its first word: in "quote, hello" the comma and the blank are
      // dropped.
      skip_blanks();
      while (cursor < text.size() && (text[cursor] == U'.' || text[cursor] == U',')) ++cursor;
      skip_blanks();
    } else if (closing_quote) {
      if (cursor < text.size() && text[cursor] == U',' && !has_word_char(text.substr(cursor + 1))) ++cursor;
    } else {
      while (cursor < text.size() && one_of(AUTO_PUNCTUATION, text[cursor])) ++cursor;
    }
  }
  out.add(std::u32string(text.substr(cursor)));
  // Recasing keeps lengths, so the candidate positions stay valid.
  return LocalResolution{recase_continuations(out.joined(), word_period_positions), std::move(out.candidates)};
}

// Leaves the other options at their defaults and drops kinds and verdicts; the positions cover
// kept words as well as marks.
std::pair<std::u32string, std::vector<std::int64_t>> resolve_contextual_spoken_punctuation(
    std::u32string_view text, std::u32string_view context_before, std::u32string_view context_after) {
  LocalResolution resolution =
      resolve_ambiguous_spoken_punctuation(text, {.context_before = context_before, .context_after = context_after});
  std::vector<std::int64_t> positions = resolution.positions();
  return {std::move(resolution.text), std::move(positions)};
}

}  // namespace corvane
