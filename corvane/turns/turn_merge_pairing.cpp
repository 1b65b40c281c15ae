/*
 * Turns one substituted stretch of a turn into merged words, working on spelling keys rather than
 * raw tokens. One half collects neighbouring plain streamed words and cuts a final token where two
 * of them were run together. The other half scores runs of streamed words against final words in a
 * table, reads the best assignment back as index ranges, and then walks those ranges to build the
 * output. The ranges count from the start of the segment, while the withdrawn-word set counts from
 * the start of the streamed turn, so the walk adds the segment start before it applies the
 * deletion rule.
 */
#include "corvane/turns/turn_merge_pairing.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/matching_blocks.h"
#include "base/unicode.h"
#include "corvane/format/rules/number_tables.h"
#include "corvane/text/text_folding.h"

namespace corvane::turn_merge {
namespace {

// Minus infinity stays minus infinity when a similarity is added, so a state that cannot place
// every remaining final word never beats one that can.
constexpr double UNREACHABLE = -std::numeric_limits<double>::infinity();

bool all_letters(std::u32string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char32_t c) { return base::unicode::is_letter(c); });
}

// The similarity of two comparable spellings: 0 for an empty one, 1 for
// equal ones, else the ratio of their characters with popular characters
// left out of the search.
double spelling_similarity(const std::u32string& streamed, const std::u32string& final_spelling) {
  if (streamed.empty() || final_spelling.empty()) return 0.0;
  if (streamed == final_spelling) return 1.0;
  return base::match_ratio(streamed, final_spelling, base::MatchOptions{.leave_out_popular = true});
}

// The similarity when it can reach the pairing threshold, else nothing. The
// ratio is at most 2·min / (sum of lengths), so spellings of very different
// lengths (a runaway token against a word) are never aligned.
std::optional<double> pairable_similarity(const std::u32string& streamed, const std::u32string& final_spelling) {
  const double shorter = static_cast<double>(std::min(streamed.size(), final_spelling.size()));
  const double total = static_cast<double>(streamed.size() + final_spelling.size());
  // The test for a zero total comes first because two empty spellings would otherwise divide zero
  // by zero. Lengths 3 and 9 give 6 / 12 = 0.5 and go on to the alignment; 3 and 10 give 6 / 13,
  // about 0.46, and are refused on length alone.
  if (total == 0 || 2.0 * shorter / total < WORD_PAIRING_SIMILARITY) return std::nullopt;
  const double similarity = spelling_similarity(streamed, final_spelling);
  if (similarity < WORD_PAIRING_SIMILARITY) return std::nullopt;
  return similarity;
}

std::u32string comparable_word(std::u32string_view word) {
  const std::u32string one(word);
  return comparable(WordSpan(&one, 1));
}

}  // namespace

// Only a one-word run is looked up as a number, so a number spoken in several words keeps its
// letters as the key. A word without an entry in the table also falls through to its letters.
std::u32string comparable(WordSpan words) {
  std::u32string key = letters(words);
  if (words.size() == 1) {
    for (const auto& mapping : WORD_NUMBERS) {
      if (mapping.key == key) return std::u32string(mapping.value);
    }
  }
  return key;
}

// The raw score with no threshold applied, so values under WORD_PAIRING_SIMILARITY are returned
// too.
double pairing_similarity(WordSpan streamed_run, std::u32string_view final_word) {
  return spelling_similarity(comparable(streamed_run), comparable_word(final_word));
}

// Finds the assignment with the highest total similarity in which every final word gets its own
// run, the runs keep their order and none overlap. It gives nothing when the table would be too
// large or when some final word has no run similar enough; the caller must then settle the
// substitution as a whole. An empty final segment gives an empty list, not nothing.
std::optional<PairedRuns> pair_replacement_words(WordSpan streamed, WordSpan final_segment) {
  const std::size_t n = streamed.size();
  const std::size_t m = final_segment.size();
  if (n * m > MAX_PAIRING_CELLS) return std::nullopt;
  // The spellings of every candidate run and every final word, once.
  std::vector<std::vector<std::u32string>> run_spellings(n);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t end = p + 1; end <= std::min(p + MAX_RUN_WORDS, n); ++end) {
      // Slot 0 holds the one-word run at p, slot 1 the two-word run and so on, which is why the
      // lookup below uses end - p - 1. Near the end of the segment a row has fewer than
      // MAX_RUN_WORDS slots.
      run_spellings[p].push_back(comparable(streamed.subspan(p, end - p)));
    }
  }
  std::vector<std::u32string> final_spellings;
  final_spellings.reserve(m);
  for (const auto& word : final_segment) final_spellings.push_back(comparable_word(word));

  const std::size_t width = m + 1;
  // best[p, j] is the highest total for placing the final words from j on into the streamed words
  // from p on.
  std::vector<double> best((n + 1) * width, UNREACHABLE);
  std::vector<std::size_t> choice((n + 1) * width, 0);  // 0: the streamed word stays unassigned
  auto at = [width](std::size_t p, std::size_t j) { return p * width + j; };
  // With no final word left to place, leftover streamed words cost nothing; they are simply
  // unpaired.
  for (std::size_t p = 0; p <= n; ++p) best[at(p, m)] = 0.0;
  // Both indices run downwards because a cell reads column j + 1 and, in its own column, row p +
  // 1. Changing either direction would read cells that are not filled yet.
  for (std::size_t j = m; j-- > 0;) {
    for (std::size_t p = n + 1; p-- > 0;) {
      double score = UNREACHABLE;
      std::size_t run_end = 0;
      for (std::size_t end = p + 1; end <= std::min(p + MAX_RUN_WORDS, n); ++end) {
        const auto similarity = pairable_similarity(run_spellings[p][end - p - 1], final_spellings[j]);
        if (!similarity) continue;
        const double candidate = *similarity + best[at(end, j + 1)];
        // The strict comparison lets the shorter run win a tie, and leaves run_end at 0 when the
        // rest of the final words cannot be placed.
        if (candidate > score) {
          score = candidate;
          run_end = end;
        }
      }
      const double skip = p < n ? best[at(p + 1, j)] : UNREACHABLE;
      // Skipping the streamed word must be strictly better, so on a tie the word is paired here
      // rather than later.
      if (skip > score) {
        score = skip;
        run_end = 0;
      }
      best[at(p, j)] = score;
      choice[at(p, j)] = run_end;
    }
  }
  // For "five Aortic" against "5.", the run "five" scores 1, while "five Aortic" (10 characters
  // against 1) and "Aortic" (6 against 1) fail the length bound. The total is 1 and the runs are
  // {[0, 1)}.
  if (best[at(0, 0)] == UNREACHABLE) return std::nullopt;
  PairedRuns runs;
  std::size_t p = 0;
  // Starting from a reachable cell, each recorded choice leads to another reachable cell, so p
  // cannot pass n while final words remain. An end of 0 can only mean a skip, since a run ends at
  // p + 1 or later.
  for (std::size_t j = 0; j < m;) {
    const std::size_t end = choice[at(p, j)];
    if (end == 0) {
      ++p;
      continue;
    }
    runs.emplace_back(p, end);
    p = end;
    ++j;
  }
  return runs;
}

// Expects the runs in ascending order without overlap, as pair_replacement_words returns them.
// Each run is decided on its own, so one substitution can add several counts to the statistics.
Words merge_paired_replacement(WordSpan streamed_words, std::size_t segment_start, std::size_t segment_end,
                               WordSpan final_segment, const PairedRuns& runs,
                               const std::set<std::int64_t>& retracted, TurnMergeStats& stats,
                               const RunCanonicalizer& canonicalize) {
  if (runs.size() != final_segment.size()) {
    throw std::logic_error("a pairing needs one streamed run per final word");
  }
  const WordSpan segment = streamed_words.subspan(segment_start, segment_end - segment_start);
  Words merged;
  std::size_t cursor = 0;
  // Sends the streamed words between the cursor and `until` to the deletion rule, with the whole
  // streamed turn as context, so a stutter of a word outside the segment is still recognised.
  auto flush_unpaired = [&](std::size_t until) {
    if (until <= cursor) return;
    Words kept = words_kept_after_final_drop(streamed_words, segment_start + cursor, segment_start + until,
                                             retracted, stats, canonicalize);
    merged.insert(merged.end(), kept.begin(), kept.end());
    cursor = until;
  };
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const auto [run_start, run_end] = runs[k];
    flush_unpaired(run_start);
    const WordSpan run = segment.subspan(run_start, run_end - run_start);
    if (prefer_streamed_substitution(run, final_segment.subspan(k, 1))) {
      ++stats.replaces_kept_streamed;
      merged.insert(merged.end(), run.begin(), run.end());
    } else {
      ++stats.replaces_took_final;
      merged.push_back(final_segment[k]);
    }
    cursor = run_end;
  }
  // Words after the last run are unpaired too; without this call they would vanish uncounted.
  flush_unpaired(segment.size());
  return merged;
}

bool is_plain_word(std::u32string_view token, bool allow_trailing_punctuation) {
  const TokenEdges edges = token_edges(token);
  if (!edges.lead.empty()) return false;
  if (!edges.trail.empty() && !allow_trailing_punctuation) return false;
  // The core must be letters throughout, so a token with an inner hyphen, apostrophe or digit is
  // not plain.
  return all_letters(edges.core) && edges.core.size() >= MIN_FUSED_WORD_LETTERS;
}

std::vector<FusablePair> fusable_streamed_pairs(WordSpan streamed_words, std::size_t start, std::size_t end,
                                                const std::set<std::int64_t>& retracted) {
  std::vector<FusablePair> pairs;
  end = std::min(end, streamed_words.size());
  // Writing the bound as i + 1 < end keeps the unsigned arithmetic from wrapping when end is 0.
  for (std::size_t i = start; i + 1 < end; ++i) {
    // A withdrawn word on either side rules the pair out, so a final token is not split on behalf
    // of a word the stream took back.
    if (retracted.contains(static_cast<std::int64_t>(i)) || retracted.contains(static_cast<std::int64_t>(i + 1))) {
      continue;
    }
    // Punctuation may trail only the second word: a mark after the first, as in "iron, sucrose",
    // separates the two.
    if (is_plain_word(streamed_words[i], false) && is_plain_word(streamed_words[i + 1], true)) {
      pairs.emplace_back(letters_of(streamed_words[i]), letters_of(streamed_words[i + 1]));
    }
  }
  return pairs;
}

// Returns how many letters belong to the first word. An exact concatenation is tried first:
// "ironsucrose" with (iron, sucrose) gives 4. Otherwise one half must match exactly and the other
// only be similar enough, which lets the final correct one of the two words but not both.
std::optional<std::size_t> fused_boundary(std::u32string_view letters, const FusablePair& pair) {
  const auto& [first, second] = pair;
  if (letters.size() == first.size() + second.size() && letters.starts_with(first) && letters.ends_with(second)) {
    return first.size();
  }
  if (letters.size() > second.size() && letters.ends_with(second)) {
    const std::u32string prefix(letters.substr(0, letters.size() - second.size()));
    // The cut follows the final's own prefix, whose length may differ from that of the streamed
    // first word.
    if (pairable_similarity(comparable_word(prefix), comparable_word(first))) return prefix.size();
  }
  if (letters.size() > first.size() && letters.starts_with(first)) {
    const std::u32string suffix(letters.substr(first.size()));
    if (pairable_similarity(comparable_word(suffix), comparable_word(second))) return first.size();
  }
  return std::nullopt;
}

Words unglue_final_words(WordSpan final_segment, WordSpan streamed_words, std::size_t start, std::size_t end,
                         const std::set<std::int64_t>& retracted, TurnMergeStats& stats) {
  const auto pairs = fusable_streamed_pairs(streamed_words, start, end, retracted);
  if (pairs.empty()) return Words(final_segment.begin(), final_segment.end());
  Words out;
  out.reserve(final_segment.size());
  for (const auto& token : final_segment) {
    const TokenEdges edges = token_edges(token);
    const std::u32string folded = folded_letters(edges.core);
    std::optional<std::size_t> boundary;
    // The boundary is counted in folded letters but applied to the unfolded core, so a token whose
    // length changes in folding is left whole.
    if (all_letters(edges.core) && folded.size() == edges.core.size()) {
      for (const auto& pair : pairs) {
        boundary = fused_boundary(folded, pair);
        // The first pair that yields a boundary decides, and a token is cut at most once.
        if (boundary) break;
      }
    }
    if (!boundary) {
      out.push_back(token);
      continue;
    }
    ++stats.final_words_unglued;
    // The opening marks stay with the first half and the closing marks with the second:
    // "Ironsucrose," cut at 4 becomes "Iron" and "sucrose,".
    out.push_back(edges.lead + edges.core.substr(0, *boundary));
    out.push_back(edges.core.substr(*boundary) + edges.trail);
  }
  return out;
}

}  // namespace corvane::turn_merge
