#pragma once
// The last words of the previous commit, kept so that a command or macro
// trigger that the engine cut between two commits is still found: the
// buffer joins them in front of each new commit, and `mapLookbackMatch`
// turns a match in the joined text back into the current commit's terms
// (what stands before and after it, and how much of the previous commit,
// already typed, belongs to it).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/store/records/text.h"

namespace app {

// A commit joined to the held words before it. `boundary` is where
// `current` begins in `joined`; 0 when nothing was held.
struct CommandLookbackText {
  Text joined{};
  Text current{};
  Text held{};
  std::size_t boundary = 0;
  bool operator==(const CommandLookbackText&) const = default;
};

class CommandLookbackBuffer {
 public:
  // At most this many words of a commit are held for the next.
  static constexpr std::size_t kHeldWords = 12;

  // The commit joined to the held words. A commit that is not blank opens
  // the buffer for one `recordTail`.
  CommandLookbackText joinWithHeld(const Text& commit);
  // Holds the last words of `textOverride` (of `commit` when none is given)
  // for the next commit; only the first call after a `joinWithHeld` counts.
  // An empty override, or a command that consumed held characters, empties
  // the buffer.
  void recordTail(const Text& commit, const std::optional<Text>& textOverride = std::nullopt,
                  std::int64_t lookbackConsumed = 0);
  // A new session: nothing held, and nothing recorded before the first join.
  void reset();

  const Text& heldText() const { return heldText_; }

 private:
  Text heldText_{};
  bool recordedThisCommit_ = true;
};

// The characters that end a command phrase before the text after it.
bool isLookbackSeparator(char32_t c);

// `text` with every punctuation mark before `boundary` made a space, so
// that the held words' marks do not break a phrase that runs on into the
// commit; lengths and offsets stay.
Text maskHeldPunctuation(TextView text, std::size_t boundary);

// A match [start, end) of a text with the offsets of `lookback.joined`, in
// the current commit's terms; none when it lies wholly in the held words.
struct LookbackMapping {
  bool crossChunk = false;
  std::int64_t lookbackConsumed = 0;
  // The held characters the match consumed and one space.
  std::optional<Text> lookbackText{};
  // The first offset from `end` on that is not a separator.
  std::size_t afterSeparators = 0;
  Text textBefore{};
  Text textAfter{};
};
std::optional<LookbackMapping> mapLookbackMatch(const CommandLookbackText& lookback, TextView searchText,
                                                std::size_t start, std::size_t end);

}  // namespace app
