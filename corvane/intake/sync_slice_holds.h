#pragma once
// Command holds of sync-slice recognition. Each closed slice arrives as one
// finished transcript, so a parameterized command the slice closer cut from
// its argument ("select" | "the chest", "select pain" | "through the
// chest") would be typed as prose and never run. These are the rules that
// tell a forming command from speech, the split that types the speech in
// front of a forming command at once, and the commit of a buffer as a
// command or as text, which remembers the command's last word so that a
// later slice repeating only that word is dropped as an echo.
//
// Every word rule reads the same word view of the text: accents folded
// (length-preserving), every character that is neither a word character nor
// whitespace blanked, split at whitespace. So a word index found by one
// rule is a word of the split's view too, accented words included.
//
// Everything runs on the engine's loop.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/pending_buffer_manager.h"

namespace corvane {

// A command word of a text and where it starts in that text.
struct SyncCommandWord {
  std::u32string text;
  std::size_t start = 0;
};

std::vector<SyncCommandWord> sync_command_word_spans(std::u32string_view text);
// The words alone, letter case unchanged.
std::vector<std::u32string> sync_command_words(std::u32string_view text);

// `text` cut in front of its command word number `word_index`: (empty,
// text) for an index of 0 or less, (text, empty) past the last word.
std::pair<std::u32string, std::u32string> split_at_word_index(std::u32string_view text, std::ptrdiff_t word_index);

// The words after the last "select" end on a range joiner ("select pain
// through").
bool sync_select_range_missing_end(std::u32string_view text);
// The first word of a new slice joins a range ("through", "thru", "to").
bool sync_token_continues_select_range(std::u32string_view token_text);

using StarterTuples = std::vector<std::vector<std::u32string>>;

class SyncSliceHolds {
 public:
  struct Setup {
    PendingBufferManager* manager = nullptr;
    CommitBoundaryDetector* detector = nullptr;
    // The registry's holdback starters as normalised word tuples; asked
    // afresh at every use, so a reconfigured registry counts at once.
    std::function<StarterTuples()> starters = {};
    // Commits the whole buffer with the kind (the direct commit).
    std::function<void(BoundaryKind)> commit = {};
    // The last word of the command the last sync commit ended with.
    std::optional<std::string>* last_command_tail_word = nullptr;
  };

  // Throws std::invalid_argument when a part is missing.
  explicit SyncSliceHolds(Setup setup);

  // Index among the command words at which a forming parameterized
  // command begins (0: the whole text); none when nothing is forming.
  std::optional<std::size_t> hold_word_index(std::u32string_view text) const;
  // A short "select X" that can run now but may still grow into a range.
  bool select_awaiting_optional_range(std::u32string_view text) const;
  // The app can run `text` as a parameterized command.
  bool parameterized_is_executable(std::u32string_view text) const;
  // An expired hold must discard `text` rather than type it.
  bool should_drop_held_command(std::u32string_view text) const;
  // The hold rule of sync slices: keep the buffer uncommitted.
  bool should_wait(std::u32string_view pending_stripped) const;
  // `text` only repeats the last word of the command just run.
  bool is_command_last_word_echo(std::u32string_view text) const;

  // Remembers the command tail of `pending_stripped`, marks the buffer as
  // command-produced when it is executable, and commits the whole buffer.
  void commit_parameterized_or_text(std::u32string_view pending_stripped);
  // Commits the speech in front of a forming command and keeps only the
  // command in the buffer.
  void split_off_held_parameterized_tail();

 private:
  void remember_command_tail(std::u32string_view pending_stripped);

  Setup setup_;
};

}  // namespace corvane
