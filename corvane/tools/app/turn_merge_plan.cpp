/*
 * Plans what to write over the live text of a turn once its final text is known. Both texts are
 * cut into words and compared by a word diff; when too little of a longer live text is found
 * again, the plan is a refusal. Otherwise the final's words are taken, with the live text's
 * leading marks and blanks and its trailing whitespace put around them. A last pass looks for the
 * word pairs that had a line break between them and puts the break back. The functions keep no
 * state between calls.
 */
#include "corvane/tools/app/turn_merge_plan.h"

#include <algorithm>
#include <optional>

#include "base/unicode.h"

namespace corvane::tools {

namespace {

namespace u = base::unicode;

bool word_char(char32_t c) { return u::is_letter(c) || u::is_mark(c) || u::is_numeric(c); }
bool apostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }
bool invisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF || c == 0xFFFC;
}
bool regex_space(char32_t c) { return u::is_whitespace(c); }
bool separator_mark(char32_t c) { return std::u32string_view(U".,;:!?").find(c) != std::u32string_view::npos; }

std::u32string without_invisible(std::u32string_view text) {
  std::u32string out;
  for (const char32_t c : text) {
    if (!invisible(c)) out.push_back(c);
  }
  return out;
}

enum class Op { equal, replace, insert, remove };
// Half-open word ranges: words a_start up to a_end of the first list stand against b_start up to
// b_end of the second. An insert has an empty a range, a remove an empty b range.
struct DiffOp {
  Op kind;
  std::size_t a_start, a_end, b_start, b_end;
};

// A longest-common-subsequence diff of the keys; on a tie the live word is
// passed over first.
std::vector<DiffOp> diff_keys(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<std::vector<std::size_t>> table(n + 1, std::vector<std::size_t>(m + 1, 0));
  // table[i][j] is the length of the longest common subsequence of a from i on and b from j on.
  // Filling from the end backwards has the three neighbours ready when a cell needs them, and the
  // extra zero row and column stand for an exhausted list.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    }
  }
  std::vector<DiffOp> ops;
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t pi = 0;
  std::size_t pj = 0;
  // Emits the words passed over since the last equal run as a single op, where pi and pj mark the
  // end of that run. It must run before a new equal run is recorded, or the ops would be out of
  // order.
  const auto flush = [&] {
    if (i == pi && j == pj) return;
    const Op kind = i == pi ? Op::insert : j == pj ? Op::remove : Op::replace;
    ops.push_back({kind, pi, i, pj, j});
    pi = i;
    pj = j;
  };
  while (i < n && j < m) {
    if (a[i] != b[j]) {
      if (table[i + 1][j] < table[i][j + 1]) {
        ++j;
      } else {
        ++i;
      }
      continue;
    }
    flush();
    const std::size_t si = i;
    const std::size_t sj = j;
    while (i < n && j < m && a[i] == b[j]) {
      ++i;
      ++j;
    }
    ops.push_back({Op::equal, si, i, sj, j});
    pi = i;
    pj = j;
  }
  // One list may have words left when the other runs out; they go into the last op.
  i = n;
  j = m;
  flush();
  return ops;
}

std::vector<std::u32string> keys_of(const std::vector<WordToken>& tokens) {
  std::vector<std::u32string> keys;
  keys.reserve(tokens.size());
  for (const WordToken& token : tokens) keys.push_back(token.key);
  return keys;
}

// The runs of non-whitespace of a text, as [start, end) offsets.
std::vector<std::pair<std::size_t, std::size_t>> non_blank_runs(std::u32string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && regex_space(text[at])) ++at;
    if (at == text.size()) break;
    const std::size_t start = at;
    while (at < text.size() && !regex_space(text[at])) ++at;
    runs.emplace_back(start, at);
  }
  return runs;
}

struct LineBreakRun {
  std::u32string before;
  std::u32string after;
  std::size_t count;
};

// Lists each pair of neighbouring words with a line break between them and how many breaks there
// were: "a b\n\nc" gives ("b", "c", 2). Breaks before the first word or after the last have no
// pair and are not listed.
std::vector<LineBreakRun> line_break_runs(std::u32string_view raw) {
  std::u32string text;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    // "\r\n" and a lone "\r" each become one "\n", so that a Windows line end is not counted
    // twice.
    if (raw[k] == U'\r') {
      text.push_back(U'\n');
      if (k + 1 < raw.size() && raw[k + 1] == U'\n') ++k;
    } else {
      text.push_back(raw[k]);
    }
  }
  std::vector<LineBreakRun> out;
  const auto runs = non_blank_runs(text);
  for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
    const std::u32string_view gap = std::u32string_view(text).substr(runs[k].second, runs[k + 1].first - runs[k].second);
    const auto count = static_cast<std::size_t>(std::count(gap.begin(), gap.end(), U'\n'));
    if (count == 0) continue;
    out.push_back({text.substr(runs[k].first, runs[k].second - runs[k].first),
                   text.substr(runs[k + 1].first, runs[k + 1].second - runs[k + 1].first), count});
  }
  return out;
}

// Reduces a word to its ASCII letters and digits in lower case: "Don't," gives "dont". A word with
// none of these gives an empty key, which tokens_loosely_equal handles apart.
std::u32string ascii_key(std::u32string_view text) {
  std::u32string out;
  for (const char32_t c : text) {
    const char32_t lower = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    if ((lower >= U'a' && lower <= U'z') || (lower >= U'0' && lower <= U'9')) out.push_back(lower);
  }
  return out;
}

}  // namespace

std::vector<WordToken> tokenize_words(std::u32string_view text) {
  std::vector<WordToken> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!word_char(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size()) {
      while (at < text.size() && word_char(text[at])) ++at;
      // An apostrophe stays in the word only with a word character right after it: "don't" is one
      // token with the key "dont", while the closing quote of "dogs'" is left out.
      if (at + 1 < text.size() && apostrophe(text[at]) && word_char(text[at + 1])) {
        ++at;
        continue;
      }
      break;
    }
    WordToken token{start, at, std::u32string(text.substr(start, at - start)), {}};
    for (const char32_t c : u::to_lower(token.text)) {
      if (word_char(c)) token.key.push_back(c);
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string AnchorStats::as_text() const {
  return "anchored=" + std::to_string(anchored) + " existing=" + std::to_string(existing) +
         " final=" + std::to_string(final);
}

AnchorStats anchor_stats_for(std::u32string_view live, std::u32string_view final_text) {
  const std::vector<WordToken> a = tokenize_words(live);
  const std::vector<WordToken> b = tokenize_words(final_text);
  AnchorStats stats{0, a.size(), b.size()};
  // Keys are compared rather than the texts, so a change of case, punctuation or apostrophe style
  // does not cost an anchor.
  for (const DiffOp& op : diff_keys(keys_of(a), keys_of(b))) {
    if (op.kind == Op::equal) stats.anchored += op.a_end - op.a_start;
  }
  return stats;
}

bool turn_is_unanchored(const AnchorStats& stats) {
  // Short turns pass whatever the overlap. This also keeps the divisor below at 6 or more.
  if (stats.existing < 6) return false;
  const std::size_t longer = std::max(stats.existing, stats.final);
  // With 10 live and 12 final words, 2 anchored give 0.17 and count as unanchored, while 3 give
  // 0.25 and pass.
  return static_cast<double>(stats.anchored) / static_cast<double>(longer) < 0.2;
}

std::variant<Refusal, std::u32string> plan_full_turn_replacement(std::u32string_view live,
                                                                  std::u32string_view final_text) {
  if (turn_is_unanchored(anchor_stats_for(live, final_text))) return Refusal{std::string(kUnanchoredRefusal)};
  return merge_final_into_live_slice(live, final_text);
}

// Live ", so we go " with the final "So we left." gives ", So we left. ": the mark and the blanks
// at both ends come from the live text, the words from the final.
std::u32string merge_final_into_live_slice(std::u32string_view live_text, std::u32string_view final_text) {
  const std::u32string live = without_invisible(live_text);
  std::size_t lead_end = 0;
  while (lead_end < live.size() && (regex_space(live[lead_end]) || separator_mark(live[lead_end]))) ++lead_end;
  const std::u32string_view lead_live = std::u32string_view(live).substr(0, lead_end);
  std::size_t trail_start = live.size();
  while (trail_start > 0 && regex_space(live[trail_start - 1])) --trail_start;
  const std::optional<std::u32string> trail_live =
      trail_start < live.size() ? std::optional(live.substr(trail_start)) : std::nullopt;
  std::size_t body_start = 0;
  while (body_start < final_text.size() && regex_space(final_text[body_start])) ++body_start;
  const std::u32string_view lead_final = final_text.substr(0, body_start);
  const std::u32string_view body = final_text.substr(body_start);
  const bool body_has_trail = !body.empty() && regex_space(body.back());
  // The live trailing whitespace is added only when the final has a body that does not end in
  // whitespace of its own, so the two are not doubled.
  const std::u32string tail = !body.empty() && !body_has_trail && trail_live ? *trail_live : std::u32string();
  std::u32string merged;
  // A final that opens with its own mark replaces the whole live lead, blanks included. Keeping
  // the lead could give two marks in a row.
  if (!body.empty() && separator_mark(body.front())) {
    merged = std::u32string(body) + tail;
  } else {
    std::u32string punct;
    std::u32string ws;
    // Marks are gathered ahead of whitespace whatever their order in the live text, so a lead of "
    // ," comes out as ", ".
    for (const char32_t c : lead_live) (regex_space(c) ? ws : punct).push_back(c);
    const bool final_breaks = lead_final.find(U'\n') != std::u32string_view::npos;
    const bool ws_breaks = ws.find_first_of(U"\r\n") != std::u32string::npos;
    // A line break that only the final has at its start wins over plain live blanks; if the live
    // lead has a break, the live whitespace stays.
    if (final_breaks && !ws_breaks) ws = std::u32string(lead_final);
    merged = punct + ws + std::u32string(body) + tail;
  }
  return restore_live_line_breaks(live, std::move(merged));
}

// Searches the merged text, for each live break, for the first neighbouring pair that loosely
// matches the words around it. Live "one\ntwo three" turns "One, two three" into "One,\ntwo
// three". A break whose words are not found is left out, and the search for the next one starts
// from the same place.
std::u32string restore_live_line_breaks(std::u32string_view live, std::u32string merged) {
  const std::vector<LineBreakRun> runs = line_break_runs(live);
  std::size_t cursor = 0;
  for (const LineBreakRun& run : runs) {
    // Offsets shift when a gap is rewritten, so they are taken anew for each break. The number of
    // tokens stays the same, as whitespace replaces whitespace, and cursor therefore remains valid
    // as an index.
    const auto tokens = non_blank_runs(merged);
    // Three or more live breaks come back as two.
    const std::u32string breaks(std::min<std::size_t>(run.count, 2), U'\n');
    for (std::size_t k = cursor; k + 1 < tokens.size(); ++k) {
      const std::u32string_view gap =
          std::u32string_view(merged).substr(tokens[k].second, tokens[k + 1].first - tokens[k].second);
      // A gap that already has a break is left as the final wrote it.
      if (gap.find_first_of(U"\r\n") != std::u32string_view::npos) continue;
      const std::u32string_view left =
          std::u32string_view(merged).substr(tokens[k].first, tokens[k].second - tokens[k].first);
      const std::u32string_view right =
          std::u32string_view(merged).substr(tokens[k + 1].first, tokens[k + 1].second - tokens[k + 1].first);
      if (tokens_loosely_equal(left, run.before) && tokens_loosely_equal(right, run.after)) {
        merged = merged.substr(0, tokens[k].second) + breaks + merged.substr(tokens[k + 1].first);
        // Moving past the matched pair keeps the breaks in live order and stops a repeated word
        // pair from matching the same gap again.
        cursor = k + 1;
        break;
      }
    }
  }
  return merged;
}

// One key inside the other is enough, so "meet" matches "meeting". Keys of one character must be
// equal, since "a" would otherwise match any word containing it. If either key is empty, as for a
// lone dash, the raw texts are compared exactly.
bool tokens_loosely_equal(std::u32string_view x, std::u32string_view y) {
  const std::u32string kx = ascii_key(x);
  const std::u32string ky = ascii_key(y);
  if (kx.empty() || ky.empty()) return x == y;
  if (kx == ky) return true;
  if (kx.size() < 2 || ky.size() < 2) return false;
  return kx.find(ky) != std::u32string::npos || ky.find(kx) != std::u32string::npos;
}

}  // namespace corvane::tools
