#pragma once
// The session's transcript as the segments the commits and reconciled turns
// made, and their joined text. The joined text is kept as the segments
// change: appending, removing or trimming the last segment touches only the
// end of it, so a commit costs the same late in a long session as early;
// only a turn replaced in the middle rebuilds the text from that turn on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct FieldEdit;

// A lead text ended with "." unless it ends with one of . ! ? , ; : or
// white space, then a line break; then the body and the tail, each joined
// with joinWithSmartSpace. An empty lead adds nothing. The controller's
// inserted blocks and a replayed turn's transcript both go through it.
std::string joinLeadBodyTail(const std::string& lead, const std::string& body, const std::string& tail = {});

struct TranscriptSegment {
  std::string text;
  std::optional<std::int64_t> turnOrder{};
  // The segment holds text the commit itself typed (not only blocks that
  // the injection put in before it).
  bool flag = false;
  // The segment follows the one before it without the joining space: its
  // commit joined the text before the caret (a number carried on across a
  // pause, "120" then "/80."), as the field has it. Kept with the segments
  // the controller holds, not in the published lists.
  bool joinsPrevious = false;
  bool operator==(const TranscriptSegment&) const = default;
};

class TranscriptSegments {
 public:
  TranscriptSegments() = default;
  // Missing turn orders are none, missing flags false.
  static TranscriptSegments fromLists(const std::vector<std::string>& texts,
                                      const std::vector<std::optional<std::int64_t>>& turnOrders,
                                      const std::vector<bool>& flags);

  const std::vector<TranscriptSegment>& segments() const { return segments_; }
  bool empty() const { return segments_.empty(); }
  // Every segment's text joined with joinWithSmartSpace.
  const std::string& joined() const { return joined_; }

  // How many leading segments are unchanged since markStable (a change
  // that only appends leaves them all), and where the joined text of the
  // first `count` segments ends: what a copy published then needs redone.
  std::size_t stableCount() const { return stableCount_; }
  std::size_t joinedEnd(std::size_t count) const { return count == 0 ? 0 : joinedEnds_[count - 1]; }
  void markStable() { stableCount_ = segments_.size(); }

  std::vector<std::string> texts() const;
  std::vector<std::optional<std::int64_t>> turnOrders() const;
  std::vector<bool> flags() const;

  void append(TranscriptSegment segment);
  // The removed last segment; none when there are no segments.
  std::optional<TranscriptSegment> removeLast();
  // Removes the newest turn from the end: the last segment and, when it
  // has a turn, the segments right before it of the same turn (a turn
  // typed in several commits is taken back whole, as the field loses it).
  // The removed segments, oldest first.
  std::vector<TranscriptSegment> removeLastTurn();
  // Removes a text deleted from the field's end from the end of the joined
  // text (or, failing that, the deleted text trimmed), with the space that
  // joined it when the deleted text does not bring its own; the segments
  // follow the cut. When the end is not the deleted text the segments stay
  // as they are: a guess would cut words that are still in the field.
  void trimTrailing(std::string_view deleted);
  // Keeps the first `length` bytes of the joined text: the segments that
  // end within them, and the cut one's part as a segment of its own (its
  // turn and flag kept, without the joining space).
  void truncateTo(std::size_t length);
  // The turn's segments become one segment with the new text (left out
  // when empty) at the place of the turn's first segment, flagged when any
  // of them was; the earlier deletions are trimmed from the segments before
  // it; later segments of other turns are kept. No segment of the turn: no
  // change.
  void replaceTurn(std::int64_t turnOrder, const std::vector<std::string>& earlierDeletions,
                   const std::string& newText);
  // Replaces the joined text's bytes [start, end) with `text`: the segment
  // the range starts in takes the text in its place (its turn and flag
  // kept), the segments the range covers go, the one it ends in keeps what
  // follows the range; a segment left empty goes. A start in the space
  // that joins two segments counts as the later one's start.
  void replaceRange(std::size_t start, std::size_t end, std::string_view text);
  // Makes the change a voice command made in the field: `removed` where it
  // stands in the joined text with the most of the edit's surroundings
  // around it (compared without white space; the later place on a tie), or,
  // with nothing removed, the place whose surroundings match best. The
  // inserted text brings the space the field has around it where the
  // joined text has none. False, with no change, when the removed text is
  // not there, or a short one or an insertion finds too little of its
  // surroundings to be placed.
  bool applyFieldEdit(const FieldEdit& edit);

 private:
  // Drops segments from `count` on and the joined text after them.
  void truncate(std::size_t count);
  void appendJoined(const std::string& text, bool joinsPrevious);

  std::vector<TranscriptSegment> segments_;
  std::string joined_;
  // The joined text's length after each segment.
  std::vector<std::size_t> joinedEnds_;
  std::size_t stableCount_ = 0;
};

}  // namespace app
