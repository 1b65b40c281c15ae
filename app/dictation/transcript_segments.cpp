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

void TranscriptSegments::appendJoined(const std::string& text, bool joinsPrevious) {
  if (!joinsPrevious && smartSpaceBetween(joined_, text)) joined_ += ' ';
  joined_ += text;
  joinedEnds_.push_back(joined_.size());
}

void TranscriptSegments::append(TranscriptSegment segment) {
  appendJoined(segment.text, segment.joinsPrevious);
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

std::vector<TranscriptSegment> TranscriptSegments::removeLastTurn() {
  std::vector<TranscriptSegment> removed;
  if (segments_.empty()) return removed;
  const std::optional<std::int64_t> turn = segments_.back().turnOrder;
  std::size_t from = segments_.size() - 1;
  while (turn && from > 0 && segments_[from - 1].turnOrder == turn) --from;
  removed.assign(segments_.begin() + static_cast<std::ptrdiff_t>(from), segments_.end());
  truncate(from);
  return removed;
}

void TranscriptSegments::replaceRange(std::size_t start, std::size_t end, std::string_view text) {
  if (segments_.empty()) {
    if (!text.empty()) append({.text = std::string(text)});
    return;
  }
  start = std::min(start, joined_.size());
  end = std::clamp(end, start, joined_.size());
  const auto segmentStart = [this](std::size_t i) { return joinedEnds_[i] - segments_[i].text.size(); };
  const auto within = [&](std::size_t i, std::size_t at) {
    const std::size_t from = segmentStart(i);
    return std::min(at >= from ? at - from : 0, segments_[i].text.size());
  };
  // The first segment ending after the start (the last one for a start at
  // the very end), and the first from there ending at or after the end.
  std::size_t first = static_cast<std::size_t>(
      std::upper_bound(joinedEnds_.begin(), joinedEnds_.end(), start) - joinedEnds_.begin());
  first = std::min(first, segments_.size() - 1);
  std::size_t last = static_cast<std::size_t>(
      std::lower_bound(joinedEnds_.begin(), joinedEnds_.end(), end) - joinedEnds_.begin());
  last = std::clamp(last, first, segments_.size() - 1);
  TranscriptSegment merged = segments_[first];
  merged.text = segments_[first].text.substr(0, within(first, start)) + std::string(text) +
                segments_[last].text.substr(within(last, end));
  std::vector<TranscriptSegment> later(segments_.begin() + static_cast<std::ptrdiff_t>(last + 1), segments_.end());
  truncate(first);
  if (!merged.text.empty()) append(std::move(merged));
  for (TranscriptSegment& segment : later) append(std::move(segment));
}

namespace {

bool isByteSpace(char c) { return isAsciiSpace(c); }

// How many characters other than white space `text` and `context` have in
// common at their ends (backwards) or their starts (forwards).
std::size_t sharedEnd(std::string_view text, std::string_view context) {
  std::size_t shared = 0;
  std::size_t a = text.size();
  std::size_t b = context.size();
  while (true) {
    while (a > 0 && isByteSpace(text[a - 1])) --a;
    while (b > 0 && isByteSpace(context[b - 1])) --b;
    if (a == 0 || b == 0 || text[a - 1] != context[b - 1]) return shared;
    --a;
    --b;
    ++shared;
  }
}

std::size_t sharedStart(std::string_view text, std::string_view context) {
  std::size_t shared = 0;
  std::size_t a = 0;
  std::size_t b = 0;
  while (true) {
    while (a < text.size() && isByteSpace(text[a])) ++a;
    while (b < context.size() && isByteSpace(context[b])) ++b;
    if (a == text.size() || b == context.size() || text[a] != context[b]) return shared;
    ++a;
    ++b;
    ++shared;
  }
}

std::size_t visibleLength(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isByteSpace(c); }));
}

// A UTF-8 lead byte or a one-byte character: a place a change can start.
bool startsCharacter(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

bool TranscriptSegments::applyFieldEdit(const FieldEdit& edit) {
  if (edit.removed.empty() && edit.inserted.empty()) return false;
  const std::string_view joined = joined_;
  // The surroundings a place must show: a short removal or an insertion
  // says little by itself.
  constexpr std::size_t kEnoughContext = 4;
  const bool placedByItself = visibleLength(edit.removed) >= kEnoughContext;
  std::optional<std::size_t> best;
  std::size_t bestScore = 0;
  const auto consider = [&](std::size_t at) {
    const std::size_t score = sharedEnd(joined.substr(0, at), edit.before) +
                              sharedStart(joined.substr(at + edit.removed.size()), edit.after);
    if (!best || score >= bestScore) {
      best = at;
      bestScore = score;
    }
  };
  if (edit.removed.empty()) {
    for (std::size_t at = 0; at <= joined.size(); ++at) {
      if (startsCharacter(joined, at)) consider(at);
    }
  } else {
    for (std::size_t at = joined.find(edit.removed); at != std::string_view::npos;
         at = joined.find(edit.removed, at + 1)) {
      consider(at);
    }
  }
  if (!best) return false;
  // Everything the joined text has around the place matched counts as
  // enough: a short transcript has no more to show.
  const std::size_t available = std::min(visibleLength(joined.substr(0, *best)), visibleLength(edit.before)) +
                                std::min(visibleLength(joined.substr(*best + edit.removed.size())),
                                         visibleLength(edit.after));
  if (!placedByItself && bestScore < std::min(kEnoughContext, available)) return false;
  if (!placedByItself && bestScore == 0) return false;
  const std::size_t at = *best;
  const std::size_t end = at + edit.removed.size();
  std::string inserted = edit.inserted;
  if (!inserted.empty()) {
    if (at > 0 && !isByteSpace(joined[at - 1]) && !edit.before.empty() && isByteSpace(edit.before.back()) &&
        !isByteSpace(inserted.front())) {
      inserted.insert(inserted.begin(), ' ');
    }
    if (end < joined.size() && !isByteSpace(joined[end]) && !edit.after.empty() && isByteSpace(edit.after.front()) &&
        !isByteSpace(inserted.back())) {
      inserted.push_back(' ');
    }
  }
  replaceRange(at, end, inserted);
  return true;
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
