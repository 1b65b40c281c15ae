/*
 * Decides whether an edit proposed by the final text is believable, using keys that ignore case,
 * accents and punctuation. Key functions reduce words to spellings, and the tests compare those
 * keys with the words around the edit. Inserted runs are checked for repeats of their neighbours,
 * for words the stream had already replaced and for numbers set beside numbers. Dropped runs pass
 * through words_kept_after_final_drop, which combines the stutter, filler and withdrawn-word tests
 * and counts the outcome. An optional canonicalizer lets two differently worded voice commands
 * count as equal; without one, only spellings are compared.
 */
#include "corvane/turns/turn_merge_rules.h"

#include <algorithm>
#include <array>
#include <functional>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/text/text_folding.h"

namespace corvane::turn_merge {
namespace {

// Compared with folded keys, so entries must be lower case and unaccented to match.
constexpr std::array<std::u32string_view, 7> FILLER_WORDS = {U"um", U"hmm", U"er", U"uhm", U"uh", U"ah", U"mm"};

// Stripped from both ends of a word before it is judged a bare value.
constexpr std::u32string_view EDGE_PUNCTUATION = U".,;:!?()\"'";

// An empty key is not a number; all_of alone would accept it.
bool all_digits(std::u32string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char32_t c) { return base::unicode::is_digit(c); });
}

Words folded_each(WordSpan words) {
  Words out;
  out.reserve(words.size());
  for (const auto& word : words) out.push_back(folded_letters(word));
  return out;
}

// The caller must keep from + count within the list; nothing is checked here.
std::u32string concatenated(const Words& pieces, std::size_t from, std::size_t count) {
  std::u32string out;
  for (std::size_t i = from; i < from + count; ++i) out += pieces[i];
  return out;
}

// Both runs name one voice command; the right one is asked only when the
// left one is a command.
bool same_command(WordSpan left, WordSpan right, const RunCanonicalizer& canonicalize) {
  if (!canonicalize) return false;
  const auto left_key = canonicalize(Words(left.begin(), left.end()));
  if (!left_key) return false;
  const auto right_key = canonicalize(Words(right.begin(), right.end()));
  return right_key && *right_key == *left_key;
}

// `same_run` of two runs whose spellings the caller already has: equal
// word keys (the spellings, or the lower-cased words where both have none;
// a run with letters never shares a key with one without), or one command.
bool same_spelled_run(std::u32string_view left_spelling, std::u32string_view right_spelling, WordSpan left,
                      WordSpan right, const RunCanonicalizer& canonicalize) {
  const bool same_key = !left_spelling.empty() || !right_spelling.empty()
                            ? left_spelling == right_spelling
                            : base::unicode::to_lower(joined_words(left)) == base::unicode::to_lower(joined_words(right));
  return same_key || same_command(left, right, canonicalize);
}

}  // namespace

std::u32string joined_words(WordSpan words) {
  std::u32string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += U' ';
    out += words[i];
  }
  return out;
}

bool is_filler_word_key(std::u32string_view key) {
  return std::find(FILLER_WORDS.begin(), FILLER_WORDS.end(), key) != FILLER_WORDS.end();
}

std::u32string spelling(WordSpan words) { return folded_letters(joined_words(words)); }

// The fallback keeps punctuation-only tokens distinct. With the bare spelling, all of them would
// share the empty key and align with one another.
std::u32string letters(WordSpan words) {
  std::u32string key = spelling(words);
  if (!key.empty()) return key;
  return base::unicode::to_lower(joined_words(words));
}

std::u32string letters_of(std::u32string_view word) {
  const std::u32string one(word);
  return letters(WordSpan(&one, 1));
}

// Gives exactly one key per word, so an index into the keys is also an index into the words.
Words norm_words(WordSpan words) {
  Words out;
  out.reserve(words.size());
  for (const auto& word : words) out.push_back(letters_of(word));
  return out;
}

Words sub_tokens(WordSpan words) { return folded_word_pieces(joined_words(words)); }

// Searches that stay linear on runaway input (a huge token of one repeated
// piece), where a naive scan would be quadratic.
bool is_sublist(WordSpan needle, WordSpan haystack) {
  // An empty needle is contained in anything, so callers for whom an empty run means something
  // else must test for it first.
  if (needle.empty()) return true;
  if (haystack.size() < needle.size()) return false;
  const std::boyer_moore_searcher searcher(needle.begin(), needle.end());
  return std::search(haystack.begin(), haystack.end(), searcher) != haystack.end();
}

bool same_run(WordSpan left, WordSpan right, const RunCanonicalizer& canonicalize) {
  return same_spelled_run(spelling(left), spelling(right), left, right, canonicalize);
}

// The spelling of a run is the concatenation of its words' spellings (a
// space, the only thing the join adds, is no letter and bounds every case
// context), so each word is folded once however many edge runs it is in.
std::size_t echo_run_length(WordSpan segment, WordSpan context, bool leading, const RunCanonicalizer& canonicalize) {
  // Neither run can be longer than the shorter span, so both are cut to that length at the edges
  // where they meet.
  const std::size_t longest = std::min(segment.size(), context.size());
  if (longest == 0) return 0;
  const WordSpan seg_edge = leading ? segment.first(longest) : segment.last(longest);
  const WordSpan ctx_edge = leading ? context.last(longest) : context.first(longest);
  const Words seg_spellings = folded_each(seg_edge);
  const Words ctx_spellings = folded_each(ctx_edge);
  for (std::size_t size = longest; size > 0; --size) {
    // Offsets of the edge and neighbour runs inside the precomputed spans.
    const std::size_t seg_from = leading ? 0 : longest - size;
    // A leading echo compares the segment's head with the tail of the context. For segment "the
    // left lung" after "in the", size 2 compares "the left" with "in the" and fails; size 1 starts
    // at context offset 2 - 1 = 1, compares "the" with "the" and returns 1.
    const std::size_t ctx_from = leading ? longest - size : 0;
    const std::u32string seg_spelling = concatenated(seg_spellings, seg_from, size);
    const std::u32string ctx_spelling = concatenated(ctx_spellings, ctx_from, size);
    if (same_spelled_run(seg_spelling, ctx_spelling, seg_edge.subspan(seg_from, size),
                         ctx_edge.subspan(ctx_from, size), canonicalize)) {
      return size;
    }
  }
  return 0;
}

StrippedEchoes strip_echoes(WordSpan segment, WordSpan before, WordSpan after, const RunCanonicalizer& canonicalize) {
  const std::size_t lead = echo_run_length(segment, before, true, canonicalize);
  const WordSpan rest = segment.subspan(lead);
  // The trailing echo is sought only in what the leading one left, so no word is removed twice.
  // For "pain" between "pain" and "pain" the head takes the word, the rest is empty and the count
  // is 1.
  const std::size_t trail = echo_run_length(rest, after, false, canonicalize);
  const WordSpan kept = rest.first(rest.size() - trail);
  return StrippedEchoes{Words(kept.begin(), kept.end()), lead + trail};
}

// "120" and "130" differ in one place and match; "12" and "21" differ in two, and "12" and "120"
// in length, so neither pair does. Any two one-digit keys match. Keys with letters must be equal.
bool is_re_decode_of(std::u32string_view word_key, std::u32string_view earlier_key) {
  if (word_key == earlier_key) return true;
  if (!all_digits(word_key) || !all_digits(earlier_key)) return false;
  if (word_key.size() != earlier_key.size()) return false;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < word_key.size(); ++i) differing += word_key[i] != earlier_key[i] ? 1 : 0;
  return differing <= 1;
}

// True only when each inserted word matches a superseded entry, read as (word before, word, word
// after). The word before must match exactly; the other two may be re-decoded digits.
bool reinserts_superseded_words(WordSpan segment, WordSpan before, WordSpan after,
                                const std::set<SupersededPartialWord>& superseded) {
  if (segment.empty() || after.empty() || superseded.empty()) return false;
  // An empty anchor stands for the start of the turn and matches only entries whose first field is
  // empty.
  std::u32string anchor = before.empty() ? std::u32string() : letters_of(before.back());
  const std::u32string successor = letters_of(after.front());
  for (const auto& word : segment) {
    const std::u32string key = letters_of(word);
    const bool qualifies = std::any_of(superseded.begin(), superseded.end(), [&](const SupersededPartialWord& t) {
      return std::get<0>(t) == anchor && is_re_decode_of(key, std::get<1>(t)) &&
             is_re_decode_of(successor, std::get<2>(t));
    });
    if (!qualifies) return false;
    // The next word is anchored on this one, while the successor stays the first word after the
    // whole segment. Inserting "b c" between "a" and "d" therefore needs entries for (a, b, d) and
    // (b, c, d).
    anchor = key;
  }
  return true;
}

bool is_numeric_token(std::u32string_view word) {
  // Digit groups may be joined by one separator each and end in a percent sign: "120/80" and "5%"
  // match, "5mg" does not. The static keeps the pattern from being compiled on every call.
  static const base::Regex NUMERIC_TOKEN(U"^\\p{Nd}+(?:[.,:/\u2014\u2013-]\\p{Nd}+)*%?$");
  const auto first = word.find_first_not_of(EDGE_PUNCTUATION);
  // A word made of edge punctuation alone has no value left to judge.
  if (first == std::u32string_view::npos) return false;
  const auto last = word.find_last_not_of(EDGE_PUNCTUATION);
  return NUMERIC_TOKEN.full_match(word.substr(first, last + 1 - first)).has_value();
}

// Every inserted word must be a bare value and at least one direct neighbour must be one too. A
// number between ordinary words is not stacked, nor is an insertion that mixes numbers with words.
bool is_stacked_number(WordSpan inserted, WordSpan before, WordSpan after) {
  if (inserted.empty()) return false;
  if (!std::all_of(inserted.begin(), inserted.end(), [](const auto& w) { return is_numeric_token(w); })) return false;
  return (!before.empty() && is_numeric_token(before.back())) || (!after.empty() && is_numeric_token(after.front()));
}

// Measures the longest command at one end of the words, trying MAX_RUN_WORDS words first so that a
// longer command is not mistaken for a shorter one inside it. Returns 0 when there is no
// canonicalizer or no command.
std::size_t command_run_length(WordSpan words, const RunCanonicalizer& canonicalize, bool at_end) {
  if (!canonicalize) return 0;
  for (std::size_t size = std::min(MAX_RUN_WORDS, words.size()); size > 0; --size) {
    const WordSpan edge = at_end ? words.last(size) : words.first(size);
    if (canonicalize(Words(edge.begin(), edge.end()))) return size;
  }
  return 0;
}

// True when the dropped words are repeated, in order and without a gap, close to the place they
// were dropped from.
bool is_streamed_stutter(WordSpan deleted, WordSpan before, WordSpan after, const RunCanonicalizer& canonicalize) {
  const Words pieces = sub_tokens(deleted);
  // An empty run, or one of punctuation alone, has no pieces and counts as a stutter, so its
  // removal is accepted.
  if (pieces.empty()) return true;
  // The extra word leaves room for another word division. Dropping "follow-up" gives a window of
  // 2, wide enough to find both its pieces in a neighbouring "follow up".
  const std::size_t window = deleted.size() + 1;
  // Commands touching the gap are cut off on both sides before the search, so the words of a
  // command do not count as the repeat of dropped speech.
  const WordSpan trimmed_before = before.first(before.size() - command_run_length(before, canonicalize, true));
  const WordSpan trimmed_after = after.subspan(command_run_length(after, canonicalize, false));
  const WordSpan near_before = trimmed_before.last(std::min(window, trimmed_before.size()));
  if (is_sublist(pieces, sub_tokens(near_before))) return true;
  const WordSpan near_after = trimmed_after.first(std::min(window, trimmed_after.size()));
  return is_sublist(pieces, sub_tokens(near_after));
}

bool is_filler_only(WordSpan words) {
  return std::all_of(words.begin(), words.end(), [](const auto& w) { return is_filler_word_key(letters_of(w)); });
}

bool is_retracted_run(std::size_t start, std::size_t end, const std::set<std::int64_t>& retracted) {
  // An empty range is not withdrawn; without this test the loop would accept it.
  if (start >= end) return false;
  for (std::size_t i = start; i < end; ++i) {
    if (!retracted.contains(static_cast<std::int64_t>(i))) return false;
  }
  return true;
}

Words words_kept_after_final_drop(WordSpan streamed_words, std::size_t start, std::size_t end,
                                  const std::set<std::int64_t>& retracted, TurnMergeStats& stats,
                                  const RunCanonicalizer& canonicalize) {
  // The end is clamped before the start, which keeps start <= end <= size and the subspan below
  // valid.
  end = std::min(end, streamed_words.size());
  start = std::min(start, end);
  const WordSpan dropped = streamed_words.subspan(start, end - start);
  const auto n = static_cast<std::int64_t>(dropped.size());
  // These tests run before the withdrawn-word test, so a withdrawn stutter is counted in
  // deletes_accepted and not in deletes_accepted_retracted. An empty range also ends here and adds
  // 0.
  if (is_streamed_stutter(dropped, streamed_words.first(start), streamed_words.subspan(end), canonicalize) ||
      is_filler_only(dropped)) {
    stats.deletes_accepted += n;
    return {};
  }
  // Every word of the range must be withdrawn; a single word that was not keeps the whole range.
  if (is_retracted_run(start, end, retracted)) {
    stats.deletes_accepted_retracted += n;
    return {};
  }
  stats.deletes_rejected += n;
  return Words(dropped.begin(), dropped.end());
}

bool prefer_streamed_substitution(WordSpan streamed, WordSpan final_run) {
  static const base::Regex GLUED_DASH(U"[A-Za-z][\u2014\u2013]|[\u2014\u2013][A-Za-z]");
  const std::u32string streamed_key = letters(streamed);
  const std::u32string final_key = letters(final_run);
  if (final_key.empty()) return true;
  // With equal letters only the word division and the marks differ. The streamed form stays when
  // the final split it into more words, as in "heartrate" against "heart rate"; otherwise the
  // final's casing and punctuation are taken.
  if (streamed_key == final_key) return streamed.size() < final_run.size();
  // A letter directly beside an em or en dash in any final word keeps the streamed words, whatever
  // else the final run holds.
  if (std::any_of(final_run.begin(), final_run.end(), [](const auto& w) { return GLUED_DASH.contains(w); })) {
    return true;
  }
  return is_fragment_of(final_key, streamed_key);
}

bool is_fragment_of(std::u32string_view final_letters, std::u32string_view streamed_letters) {
  if (final_letters == streamed_letters) return false;
  // Against the 7 letters of "sucrose" the limit is 0.7 × 7 = 4.9, so "sucr" with 4 can be a
  // fragment and "sucro" with 5 cannot. The shorter key must also occur in one piece, so a merely
  // shorter but different word is not a fragment.
  if (static_cast<double>(final_letters.size()) >= FRAGMENT_MAX_SHARE * static_cast<double>(streamed_letters.size())) {
    return false;
  }
  if (final_letters.empty()) return true;
  const std::boyer_moore_searcher searcher(final_letters.begin(), final_letters.end());
  return std::search(streamed_letters.begin(), streamed_letters.end(), searcher) != streamed_letters.end();
}

// A scan rather than a pattern with a lazy core: a long token with long
// inner runs of marks would make such a pattern backtrack quadratically.
TokenEdges token_edges(std::u32string_view token) {
  // The three parts always join back to the token: "(12.5)." gives "(", "12.5" and ").". A token
  // without word characters goes entirely into the lead, and the bound end > lead then leaves the
  // core and trail empty.
  std::size_t lead = 0;
  while (lead < token.size() && !base::unicode::is_word_char(token[lead])) ++lead;
  std::size_t end = token.size();
  while (end > lead && !base::unicode::is_word_char(token[end - 1])) --end;
  return TokenEdges{std::u32string(token.substr(0, lead)), std::u32string(token.substr(lead, end - lead)),
                    std::u32string(token.substr(end))};
}

}  // namespace corvane::turn_merge
