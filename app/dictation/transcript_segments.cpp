#include "app/dictation/transcript_segments.h"

#include <algorithm>
#include <utility>

#include "app/dictation/session_event_handlers.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/store/records/text.h"

namespace app {
namespace {

constexpr std::string_view kLeadClosing = ".!?,;:";

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The lead ends with a mark that closes it, or with white space (any of
// ECMAScript's, so a no-break space too).
bool endsLeadSentence(std::string_view lead) {
  const char last = lead.back();
  if (kLeadClosing.find(last) != std::string_view::npos) return true;
  if (static_cast<unsigned char>(last) < 0x80) return isAsciiSpace(last);
  // The last code point of a multi-byte sequence.
  std::size_t start = lead.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(lead[start]) & 0xC0) == 0x80) --start;
  const Text point = toText(lead.substr(start));
  return point.size() == 1 && isEcmaSpace(point.front());
}

// Whether joinWithSmartSpace puts a space between the two texts; it looks
// only at the characters where they meet, so the texts need not be copied.
bool smartSpaceBetween(std::string_view first, std::string_view second) {
  if (first.empty() || second.empty()) return false;
  return joinWithSmartSpace(std::string(1, first.back()), std::string(1, second.front())).size() > 2;
}

}  // namespace

std::string joinLeadBodyTail(const std::string& lead, const std::string& body, const std::string& tail) {
  std::string joined;
  if (!lead.empty()) {
    joined = lead;
    if (!endsLeadSentence(lead)) joined += '.';
    joined += '\n';
  }
  return joinWithSmartSpace(joinWithSmartSpace(joined, body), tail);
}

TranscriptSegments TranscriptSegments::fromLists(const std::vector<std::string>& texts,
                                                 const std::vector<std::optional<std::int64_t>>& turnOrders,
                                                 const std::vector<bool>& flags) {
  TranscriptSegments segments;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    segments.append({.text = texts[i],
                     .turnOrder = i < turnOrders.size() ? turnOrders[i] : std::nullopt,
                     .flag = i < flags.size() && flags[i]});
  }
  return segments;
}

std::vector<std::string> TranscriptSegments::texts() const {
  std::vector<std::string> out;
  out.reserve(segments_.size());
  for (const auto& segment : segments_) out.push_back(segment.text);
  return out;
}

std::vector<std::optional<std::int64_t>> TranscriptSegments::turnOrders() const {
  std::vector<std::optional<std::int64_t>> out;
  out.reserve(segments_.size());
  for (const auto& segment : segments_) out.push_back(segment.turnOrder);
  return out;
}

std::vector<bool> TranscriptSegments::flags() const {
  std::vector<bool> out;
  out.reserve(segments_.size());
  for (const auto& segment : segments_) out.push_back(segment.flag);
  return out;
}

void TranscriptSegments::appendJoined(const std::string& text) {
  if (smartSpaceBetween(joined_, text)) joined_ += ' ';
  joined_ += text;
  joinedEnds_.push_back(joined_.size());
}

void TranscriptSegments::append(TranscriptSegment segment) {
  appendJoined(segment.text);
  segments_.push_back(std::move(segment));
}

void TranscriptSegments::truncate(std::size_t count) {
  if (count >= segments_.size()) return;
  stableCount_ = std::min(stableCount_, count);
  segments_.resize(count);
  joinedEnds_.resize(count);
  joined_.resize(count == 0 ? 0 : joinedEnds_.back());
}

std::optional<TranscriptSegment> TranscriptSegments::removeLast() {
  if (segments_.empty()) return std::nullopt;
  TranscriptSegment last = std::move(segments_.back());
  truncate(segments_.size() - 1);
  return last;
}

void TranscriptSegments::trimTrailing(std::string_view deleted) {
  if (deleted.empty() || segments_.empty()) return;
  const std::string_view joined = joined_;
  std::size_t cut = 0;
  if (endsWith(joined, deleted)) {
    cut = joined.size() - deleted.size();
  } else {
    const std::string trimmed = toUtf8(trimSpace(toText(deleted)));
    if (trimmed.empty() || !endsWith(joined, trimmed)) return;
    cut = joined.size() - trimmed.size();
  }
  // The space that joined the deleted text to what stays goes with it.
  if (cut >= 1 && joined[cut - 1] == ' ' && deleted.front() != ' ') --cut;
  truncateTo(cut);
}

void TranscriptSegments::truncateTo(std::size_t length) {
  if (length == 0) {
    truncate(0);
    return;
  }
  // Each segment's joined end is where the fold from the first segment
  // stands after it, so the segments kept whole are those that end within
  // the kept text.
  const auto reaching = std::lower_bound(joinedEnds_.begin(), joinedEnds_.end(), length);
  if (reaching == joinedEnds_.end()) return;
  const auto index = static_cast<std::size_t>(reaching - joinedEnds_.begin());
  if (*reaching == length) {
    truncate(index + 1);
    return;
  }
  const std::size_t before = index == 0 ? 0 : joinedEnds_[index - 1];
  TranscriptSegment cutOff = segments_[index];
  std::string rest = joined_.substr(before, length - before);
  const Text head = toText(std::string_view(cutOff.text).substr(0, std::min<std::size_t>(cutOff.text.size(), 4)));
  const bool startsWithSpace = !head.empty() && isTrimSpace(head.front());
  if (before > 0 && !rest.empty() && rest.front() == ' ' && !startsWithSpace) rest.erase(0, 1);
  truncate(index);
  if (!rest.empty()) {
    cutOff.text = std::move(rest);
    append(std::move(cutOff));
  }
}

void TranscriptSegments::replaceTurn(std::int64_t turnOrder, const std::vector<std::string>& earlierDeletions,
                                     const std::string& newText) {
  const auto isTurn = [turnOrder](const TranscriptSegment& s) { return s.turnOrder == turnOrder; };
  const auto first = std::find_if(segments_.begin(), segments_.end(), isTurn);
  if (first == segments_.end()) return;
  const bool flag = std::any_of(first, segments_.end(), [&](const TranscriptSegment& s) { return isTurn(s) && s.flag; });
  std::vector<TranscriptSegment> later;
  for (auto it = first + 1; it != segments_.end(); ++it) {
    if (!isTurn(*it)) later.push_back(std::move(*it));
  }
  truncate(static_cast<std::size_t>(first - segments_.begin()));
  for (const auto& deletion : earlierDeletions) trimTrailing(deletion);
  if (!newText.empty()) append({.text = newText, .turnOrder = turnOrder, .flag = flag});
  for (auto& segment : later) append(std::move(segment));
}

std::string insertedBlocksText(const std::vector<InsertedBlock>& blocks) {
  std::string text;
  for (const auto& block : blocks) text = joinWithSmartSpace(text, joinLeadBodyTail(block.lead, block.body));
  return text;
}

std::string withTypedBreaks(const std::u32string& written, const std::vector<TypedBreak>& breaks) {
  std::string text;
  std::size_t from = 0;
  for (const TypedBreak& typed : breaks) {
    const std::size_t at = std::clamp(typed.at, from, written.size());
    text += toUtf8(TextView(written).substr(from, at - from));
    text += typed.text;
    from = at;
  }
  text += toUtf8(TextView(written).substr(from));
  return text;
}

}  // namespace app
