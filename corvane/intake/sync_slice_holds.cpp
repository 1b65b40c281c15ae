/*
 * Decides whether a buffer of recognised speech is a forming command, a runnable one or plain
 * text, and commits or splits it accordingly. The rules are built on the words from
 * sync_command_word_spans(), whose offsets also fit the original text, so a word index from
 * hold_word_index() can be handed to split_at_word_index(). should_wait() and
 * should_drop_held_command() only answer questions; commit_parameterized_or_text() and
 * split_off_held_parameterized_tail() change the buffer through the manager and the commit
 * callback. The commit also refreshes the shared tail-word memory that is_command_last_word_echo()
 * reads.
 */
#include "corvane/intake/sync_slice_holds.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/prefix_matcher.h"
#include "corvane/intake/command_hold_rules.h"
#include "corvane/stt/assembly/command_holdback.h"
#include "corvane/stt/assembly/command_words.h"
#include "corvane/text/text_folding.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

// Fixed "select" arguments that complete a selection without a range.
constexpr std::array<std::u32string_view, 5> kSelectFixedArgs = {U"that", U"next word", U"previous word",
                                                                  U"next sentence", U"previous sentence"};

// Compares exactly, so callers pass lower-case words joined by single blanks, as join() builds
// them.
bool is_fixed_select_arg(std::u32string_view arg) {
  return std::find(kSelectFixedArgs.begin(), kSelectFixedArgs.end(), arg) != kSelectFixedArgs.end();
}

bool blank(std::u32string_view text) { return uc::strip(text).empty(); }

std::u32string join(const std::vector<std::u32string>& words, std::size_t from, std::size_t to) {
  std::u32string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out.push_back(U' ');
    out += words[i];
  }
  return out;
}

// The command words lower-cased: the case-insensitive view the executable
// test searches, one word per run of word characters.
std::vector<std::u32string> lowered_words(std::u32string_view text) {
  std::vector<std::u32string> words = sync_command_words(text);
  for (std::u32string& word : words) word = uc::to_lower(word);
  return words;
}

bool is_joiner_word(std::u32string_view lowered) {
  return lowered == U"through" || lowered == U"thru" || lowered == U"to";
}

// "select", at least two characters, a joiner, then a word: a range with
// both ends.
bool has_complete_select_range(const std::vector<std::u32string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != U"select") continue;
    // Starting at i + 2 leaves at least one word for the range's start, and j + 1 < size demands a
    // word after the joiner. "select the chest through the leg" passes with j = 3; "select a to b"
    // fails because "a" is a single character.
    for (std::size_t j = i + 2; j + 1 < words.size(); ++j) {
      if (is_joiner_word(words[j]) && join(words, i + 1, j).size() >= 2) return true;
    }
  }
  return false;
}

bool has_word_followed(const std::vector<std::u32string>& words, std::u32string_view word) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == word) return true;
  }
  return false;
}

bool has_go_to_followed(const std::vector<std::u32string>& words) {
  // "go to" alone does not count: a third word has to follow. The additions keep a short or empty
  // list from wrapping the unsigned bound.
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] == U"go" && words[i + 1] == U"to") return true;
  }
  return false;
}

}  // namespace

std::vector<SyncCommandWord> sync_command_word_spans(std::u32string_view text) {
  // Folding keeps the length, so offsets into the folded view are offsets
  // into `text`.
  const std::u32string folded = fold_diacritics(text);
  std::vector<SyncCommandWord> words;
  for (std::size_t i = 0; i < folded.size();) {
    if (!uc::is_word_char(folded[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < folded.size() && uc::is_word_char(folded[end])) ++end;
    // The word is taken from the folded view but its start is valid in `text`: "Select, the" gives
    // "Select" at 0 and "the" at 8.
    words.push_back(SyncCommandWord{folded.substr(i, end - i), i});
    i = end;
  }
  return words;
}

std::vector<std::u32string> sync_command_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  for (SyncCommandWord& word : sync_command_word_spans(text)) words.push_back(std::move(word.text));
  return words;
}

std::pair<std::u32string, std::u32string> split_at_word_index(std::u32string_view text, std::ptrdiff_t word_index) {
  // Tested before the cast below, which would turn a negative index into a huge one and put the
  // text on the wrong side.
  if (word_index <= 0) return {std::u32string(), std::u32string(text)};
  const std::vector<SyncCommandWord> words = sync_command_word_spans(text);
  if (static_cast<std::size_t>(word_index) >= words.size()) return {std::u32string(text), std::u32string()};
  // The cut falls at the word's first character, so blanks and marks before it stay in front:
  // "pain, select chest" at index 1 gives "pain, " and "select chest". The two parts always add up
  // to `text`.
  const std::size_t at = words[static_cast<std::size_t>(word_index)].start;
  return {std::u32string(text.substr(0, at)), std::u32string(text.substr(at))};
}

bool sync_select_range_missing_end(std::u32string_view text) {
  return assembly::select_range_missing_end(sync_command_words(text));
}

bool sync_token_continues_select_range(std::u32string_view token_text) {
  const std::vector<std::u32string> words = whitespace_words(uc::strip(token_text));
  if (words.empty()) return false;
  return assembly::is_select_range_joiner(assembly::normalize_cmd_word(words.front()));
}

SyncSliceHolds::SyncSliceHolds(Setup setup) : setup_(std::move(setup)) {
  // Tests the member, since the parameter has been moved from. The pointers are not owned, so what
  // they point to must outlive this object.
  if (!setup_.manager || !setup_.detector || !setup_.starters || !setup_.commit || !setup_.last_command_tail_word) {
    throw std::invalid_argument("the sync-slice holds need the buffer, detector, starters, commit and tail memory");
  }
}

std::optional<std::size_t> SyncSliceHolds::hold_word_index(std::u32string_view text) const {
  const std::vector<std::u32string> words = sync_command_words(text);
  const StarterTuples starters = setup_.starters();
  // A starter match takes precedence; the search for an open "select" range runs only without one.
  if (const auto index = assembly::parameterized_starter_hold_index(words, starters)) return index;
  if (!assembly::select_range_missing_end(words)) return std::nullopt;
  // Counts down to find the last "select", the one whose range is still open. The
  // test-then-decrement form ends cleanly at 0 and copes with an empty list.
  for (std::size_t i = words.size(); i-- > 0;) {
    if (assembly::normalize_cmd_word(words[i]) == U"select") return i;
  }
  return std::nullopt;
}

bool SyncSliceHolds::select_awaiting_optional_range(std::u32string_view text) const {
  if (text.empty() || setup_.detector->matches_complete_command(text)) return false;
  const std::vector<std::u32string> norm = assembly::normalize_cmd_words(sync_command_words(text));
  const auto last_select = std::find(norm.rbegin(), norm.rend(), U"select");
  if (last_select == norm.rend()) return false;
  // base() of the reverse iterator points just past the "select" found, so the tail holds its
  // argument alone: "select the chest" leaves {the, chest}.
  const std::vector<std::u32string> tail(last_select.base(), norm.end());
  if (tail.empty()) return false;
  // A joiner means the range has already begun, which is the case sync_select_range_missing_end()
  // covers in should_wait().
  if (std::any_of(tail.begin(), tail.end(), [](const std::u32string& w) { return assembly::is_select_range_joiner(w); })) {
    return false;
  }
  // A fixed argument such as "next word" is already whole and does not grow into a range.
  if (is_fixed_select_arg(join(tail, 0, tail.size()))) return false;
  return tail.size() <= assembly::PARAMETERIZED_STARTER_HOLD_MAX_TAIL_WORDS;
}

bool SyncSliceHolds::parameterized_is_executable(std::u32string_view text) const {
  if (text.empty()) return false;
  if (setup_.detector->matches_complete_command(text)) return true;
  const std::vector<std::u32string> words = lowered_words(text);
  if (has_complete_select_range(words)) return true;
  // The leftmost "select" that has an argument.
  const auto select = std::find(words.begin(), words.end(), U"select");
  if (select != words.end() && select + 1 != words.end()) {
    const std::size_t from = static_cast<std::size_t>(select - words.begin()) + 1;
    if (is_fixed_select_arg(join(words, from, words.size()))) return true;
    // "select pain" can run as it stands, while "select pain through" still lacks its end and
    // falls on to the remaining tests.
    if (!is_joiner_word(words.back())) return true;
  }
  // Like the "go to" test, this looks anywhere in the text, not only at its start.
  if (has_word_followed(words, U"delete")) return true;
  return has_go_to_followed(words);
}

bool SyncSliceHolds::should_drop_held_command(std::u32string_view text) const {
  if (text.empty() || parameterized_is_executable(text)) return false;
  // Without a word index, the detector-based check alone decides whether the text is an unfinished
  // command.
  const std::optional<std::size_t> index = hold_word_index(text);
  if (!index) return buffer_is_incomplete_command(*setup_.detector, text);
  // Speech in front of the command is never discarded.
  return *index == 0;
}

bool SyncSliceHolds::should_wait(std::u32string_view pending_stripped) const {
  if (pending_stripped.empty()) return false;
  const CommitBoundaryDetector& detector = *setup_.detector;
  // Comes before the prefix test, so a command that is complete but also begins a longer one is
  // not held back.
  if (detector.matches_complete_command(pending_stripped)) return false;
  if (detector.command_prefix_matcher().matches_prefix(pending_stripped)) return true;
  if (sync_select_range_missing_end(pending_stripped)) return true;
  // Has to precede the executable test at the end: "select pain" is executable already, yet a
  // short one is still held in case a range follows.
  if (select_awaiting_optional_range(pending_stripped)) return true;
  const StarterTuples starters = setup_.starters();
  if (!assembly::parameterized_starter_hold_index(sync_command_words(pending_stripped), starters)) return false;
  return !parameterized_is_executable(pending_stripped);
}

bool SyncSliceHolds::is_command_last_word_echo(std::u32string_view text) const {
  const std::optional<std::string>& last = *setup_.last_command_tail_word;
  if (!last || last->empty()) return false;
  const std::vector<std::u32string> words = sync_command_words(text);
  // Both sides are lower-cased UTF-8. After a command ending in "line", a slice "Line." is an
  // echo, while "line two" has two words and is not.
  return words.size() == 1 && base::u32_to_utf8(uc::to_lower(words.front())) == *last;
}

void SyncSliceHolds::remember_command_tail(std::u32string_view pending_stripped) {
  std::optional<std::string>& last = *setup_.last_command_tail_word;
  // Cleared first, so a commit that is not a complete command leaves no old word behind to swallow
  // later speech.
  last.reset();
  if (!setup_.detector->matches_complete_command(pending_stripped)) return;
  const std::vector<std::u32string> words = sync_command_words(pending_stripped);
  if (!words.empty()) last = base::u32_to_utf8(uc::to_lower(words.back()));
}

void SyncSliceHolds::commit_parameterized_or_text(std::u32string_view pending_stripped) {
  // The memory and the mark are both set before the commit, which takes the buffer away.
  remember_command_tail(pending_stripped);
  if (parameterized_is_executable(pending_stripped)) setup_.manager->pending().is_command_produced = true;
  // The whole buffer leaves, whatever the argument held.
  setup_.commit(BoundaryKind::HARD_PAUSE);
}

void SyncSliceHolds::split_off_held_parameterized_tail() {
  // A copy, because the split below rewrites the buffer while the tail is still needed.
  const std::u32string raw = setup_.manager->pending().raw_text;
  if (blank(raw)) return;
  const std::optional<std::size_t> index = hold_word_index(raw);
  // At index 0 the command already stands alone in the buffer. With "no pain select" and index 2,
  // "no pain " is committed and "select" stays.
  if (!index || *index == 0) return;
  auto [prefix, tail] = split_at_word_index(raw, static_cast<std::ptrdiff_t>(*index));
  if (blank(prefix) || blank(tail)) return;
  setup_.manager->prepare_split_commit(prefix);
  // Committed before the tail is seeded: no token can come between.
  setup_.commit(BoundaryKind::HARD_PAUSE);
  setup_.manager->seed_held_back(tail);
}

}  // namespace corvane
