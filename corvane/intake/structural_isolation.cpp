/*
 * Searches dictated text for a structural command phrase and, when one is mixed with other speech,
 * gives it a commit of its own. The search compares words in a reduced form while the cut works on
 * the words as recognised, so both sides must split the text at the same whitespace. isolate()
 * takes the pending text from its host, has it cut into three parts, drives the host through one
 * or two commits and seeds what is left. The isolator keeps only its phrase list and a counter
 * between calls.
 */
#include "corvane/intake/structural_isolation.h"

#include <algorithm>
#include <cstddef>

#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/text/text_folding.h"

namespace corvane {

namespace {

const base::log::Logger& log() {
  static const base::log::Logger logger("corvane.engine");
  return logger;
}

namespace uc = base::unicode;

struct Words {
  std::vector<std::u32string> words;
  // separators[i] is the whitespace run between words i and i + 1.
  std::vector<std::u32string> separators;
};

// Leading whitespace is skipped and a trailing run is dropped, so n > 0 words come with n - 1
// separators; join() and the seam lookups index by that rule.
Words split_words(std::u32string_view text) {
  Words out;
  std::size_t i = 0;
  while (i < text.size() && uc::is_whitespace(text[i])) ++i;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !uc::is_whitespace(text[end])) ++end;
    out.words.emplace_back(text.substr(i, end - i));
    std::size_t next = end;
    while (next < text.size() && uc::is_whitespace(text[next])) ++next;
    if (next < text.size()) out.separators.emplace_back(text.substr(end, next - end));
    i = next;
  }
  return out;
}

// A run that holds a line feed stays as dictated; any other run is one blank.
std::u32string joiner(std::u32string_view run) {
  if (run.find(U'\n') != std::u32string_view::npos) return std::u32string(run);
  return U" ";
}

// Separator k - 1 sits in front of word k. The run in front of word `from` is left out, because
// the caller decides which part carries the seam.
std::u32string join(const Words& w, std::size_t from, std::size_t to) {
  std::u32string out;
  for (std::size_t k = from; k < to; ++k) {
    if (k > from) out += joiner(w.separators[k - 1]);
    out += w.words[k];
  }
  return out;
}

// The words of a text as command matching compares them, in one buffer:
// word i is chars[ends[i - 1], ends[i]).
struct NormalizedWords {
  std::u32string chars;
  // "Next, line." gives chars "nextline" and ends {4, 8}.
  std::vector<std::size_t> ends;

  std::size_t size() const { return ends.size(); }
  std::u32string_view word(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::u32string_view(chars).substr(begin, ends[i] - begin);
  }
};

// normalize_cmd_word(word) appended to `out`; an ASCII word, the common
// case, without the folding and case mapping (both leave ASCII as it is,
// lower-casing aside).
void append_normalized(std::u32string_view word, std::u32string& out) {
  const bool ascii = std::all_of(word.begin(), word.end(), [](char32_t c) { return c < 0x80; });
  if (!ascii) {
    out += normalize_cmd_word(word);
    return;
  }
  // Must agree with normalize_cmd_word(): the search runs on this form and the cut on that one,
  // and a difference would let them disagree on whether a phrase occurs.
  for (char32_t c : word) {
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out += c;
  }
}

NormalizedWords normalized_words(std::u32string_view text) {
  NormalizedWords out;
  out.chars.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && uc::is_whitespace(text[i])) ++i;
    if (i == text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !uc::is_whitespace(text[end])) ++end;
    append_normalized(text.substr(i, end - i), out.chars);
    // Pushed even when the word reduced to nothing: the end repeats and the word still counts.
    // Without it "next - line" would match "next line" here, but not in the cut.
    out.ends.push_back(out.chars.size());
    i = end;
  }
  return out;
}

}  // namespace

bool holds_structural_phrase(std::u32string_view raw, const std::vector<std::u32string>& phrases) {
  const NormalizedWords words = normalized_words(raw);
  for (const std::u32string& phrase : phrases) {
    const NormalizedWords target = normalized_words(phrase);
    const std::size_t n = target.size();
    // A phrase without words would match at once. The loop below adds to `start` instead of
    // subtracting from the size, so the unsigned values cannot wrap.
    if (n == 0 || n > words.size()) continue;
    for (std::size_t start = 0; start + n <= words.size(); ++start) {
      std::size_t k = 0;
      while (k < n && words.word(start + k) == target.word(k)) ++k;
      if (k == n) return true;
    }
  }
  return false;
}

std::u32string normalize_cmd_word(std::u32string_view word) {
  // Folding comes first so that an accented letter survives as its base letter; the a-z filter
  // below would otherwise drop it.
  const std::u32string lowered = uc::to_lower(fold_diacritics(word));
  std::u32string out;
  for (const char32_t c : lowered) {
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out += c;
  }
  return out;
}

std::optional<StructuralSplit> split_raw_at_structural_command(std::u32string_view raw,
                                                              const std::vector<std::u32string>& phrases) {
  // Most buffers hold none: the search runs without cutting the text up.
  if (!holds_structural_phrase(raw, phrases)) return std::nullopt;
  const Words w = split_words(raw);
  if (w.words.empty()) return std::nullopt;
  std::vector<std::u32string> normalized;
  normalized.reserve(w.words.size());
  // One entry per word, empty ones included, so an index into this list is also an index into
  // w.words.
  for (const std::u32string& word : w.words) normalized.push_back(normalize_cmd_word(word));

  // List order outranks position: an earlier phrase wins even where a later one occurs further
  // left.
  for (const std::u32string& phrase : phrases) {
    std::vector<std::u32string> target;
    for (const std::u32string& word : split_words(phrase).words) target.push_back(normalize_cmd_word(word));
    const std::size_t n = target.size();
    if (n == 0 || n > normalized.size()) continue;
    for (std::size_t start = 0; start + n <= normalized.size(); ++start) {
      if (!std::equal(target.begin(), target.end(), normalized.begin() + static_cast<std::ptrdiff_t>(start))) continue;
      const std::size_t end = start + n;
      // Ends the whole search, so the phrases after this one are not tried.
      if (start == 0 && end == normalized.size()) return std::nullopt;
      StructuralSplit split;
      // For "Colon, next line." and the phrase "next line", start is 1 and end is 3: before
      // becomes "Colon, ", command "next line." and after stays empty.
      if (start > 0) split.before = join(w, 0, start) + joiner(w.separators[start - 1]);
      split.command = join(w, start, end);
      if (end < w.words.size()) split.after = joiner(w.separators[end - 1]) + join(w, end, w.words.size());
      return split;
    }
  }
  return std::nullopt;
}

bool StructuralCommandIsolator::isolate(StructuralCutHost& host) {
  // The split owns its strings, so they outlive the buffer changes below.
  const std::optional<StructuralSplit> split = split_raw_at_structural_command(host.pending_raw_text(), phrases_);
  if (!split) return false;
  // Read now, because prepare_split_commit() clears the flag.
  const bool tail_ends_turn = host.pending_at_turn_end();

  if (!uc::strip(split->before).empty()) {
    host.prepare_split_commit(split->before);
    host.drain_pending_dispatch();
    host.dispatch_or_commit_direct(BoundaryKind::HARD_PAUSE);
    // The commit has reset the buffer, so the rest goes back in. The turn-end flag is left off
    // here and travels with the final seed.
    host.seed_held_back(split->command + split->after, false);
  }
  host.prepare_split_commit(split->command);
  // Set once the speech in front has been committed, so that only the command's commit carries the
  // mark.
  host.mark_command_produced();
  host.drain_pending_dispatch();
  host.dispatch_or_commit_direct(BoundaryKind::HARD_PAUSE);
  if (!uc::strip(split->after).empty()) host.seed_held_back(split->after, tail_ends_turn);
  ++isolated_;

  log().info("Isolated structural command {} (before={}, after={})",
             base::repr_text(base::u32_to_utf8(uc::strip(split->command))),
             base::text_shape(uc::strip(split->before)), base::text_shape(uc::strip(split->after)));
  return true;
}

}  // namespace corvane
