/*
 * Selects a range of the source text in a text control by sending keys, then copies the selection
 * to learn where it really landed. selectRange first lets probeLines measure a shortcut of word or
 * line jumps, which selectMeasured replays; failing that, selectByKeys walks grapheme by grapheme
 * and is corrected from each copy. Both routes end in verifySelection, which turns a copy back
 * into a source offset. plan_, probeSpent_, probeMismatch_ and offsetCorrection_ carry what was
 * learned from one call to the next. selectFromOffset separately selects everything from an offset
 * to the end.
 */
#include "app/scratchpad/richtext/selection_walks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <utility>

#include "app/scratchpad/richtext/graphemes.h"
#include "base/regex.h"

namespace app {

namespace {

std::string_view yesNo(bool value) { return value ? "true" : "false"; }

// A log line from its parts, built by appends (see docs/CONVENTIONS.md on
// literals in front of temporaries).
std::string line(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

// One Ctrl+Arrow step per match.
std::int64_t wordSteps(TextView text) {
  // "BP 120/80." counts five steps: BP, 120, the slash, 80 and the full stop. This is only an
  // estimate, which the probe measures.
  static const base::Regex kStep(U"\\w+|[^\\w\\s]");
  return static_cast<std::int64_t>(kStep.find_all(text).size());
}

std::int64_t lineSteps(TextView text) {
  const auto breaks = static_cast<std::int64_t>(std::count(text.begin(), text.end(), U'\n'));
  // Allows for wrapped lines by assuming about 100 graphemes in each: 1200 graphemes with 5 breaks
  // give 12 steps, not 5.
  return std::max(graphemeCount(text) / 100, breaks);
}

}  // namespace

SelectionWalks::SelectionWalks(Text sourceText, SelectionWalkOps ops) : source_(std::move(sourceText)), ops_(std::move(ops)) {}

// Clamps the range, so a bad one yields a shorter or empty view. The view points into source_;
// callers keep a Text copy across suspensions.
TextView SelectionWalks::wantedOf(const TextEdit& edit) const {
  const auto size = static_cast<std::int64_t>(source_.size());
  const std::int64_t start = std::clamp<std::int64_t>(edit.start, 0, size);
  const std::int64_t end = std::clamp<std::int64_t>(edit.end, start, size);
  return TextView(source_).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Checks active() before each batch, so a long walk can stop midway. On false, earlier batches may
// already have moved the caret or selection. A count of zero or less sends nothing and returns
// true without checking active().
QCoro::Task<bool> SelectionWalks::pressRepeated(int key, std::int64_t count, bool ctrl, bool shift) {
  while (count > 0) {
    if (!active()) co_return false;
    const auto batch = static_cast<int>(std::min<std::int64_t>(count, kBatch));
    const bool sent = co_await ops_.sendKey(key, ctrl, shift, batch);
    if (!sent) co_return false;
    co_await ops_.delay(kPerPress * batch);
    count -= batch;
  }
  co_return true;
}

QCoro::Task<bool> SelectionWalks::selectRange(TextEdit edit) {
  const bool probed = co_await probeLines(edit);
  if (probed) co_return true;
  // After a mismatch the control's text is known to differ from source_, so counting keys over
  // source_ would select the wrong place.
  if (probeMismatch_ || !active()) co_return false;
  const Text wanted(wantedOf(edit));
  const TextView source = source_;
  const std::int64_t before = graphemeCount(source.substr(0, static_cast<std::size_t>(edit.start)));
  const std::int64_t after = graphemeCount(source.substr(static_cast<std::size_t>(edit.end)));
  const bool fromEnd = after < before;
  const std::int64_t wantedCount = graphemeCount(wanted);
  std::int64_t offsetAdjustment = offsetCorrection_;
  std::int64_t lengthAdjustment = 0;
  for (int walk = 1; walk <= kWalks; ++walk) {
    const std::optional<SelectionCheck> result = co_await selectByKeys(edit, offsetAdjustment, lengthAdjustment);
    // The offset must agree as well as the text, because the same words can occur elsewhere. The
    // correction that worked is kept as the starting point for later ranges.
    if (active() && result && result->text == wanted && result->start == edit.start) {
      offsetCorrection_ = offsetAdjustment;
      co_return true;
    }
    if (!active() || !result || result->text.empty()) break;
    const std::int64_t landed = result->start >= 0 ? result->start : nearestOccurrence(source_, result->text, edit.start);
    const std::int64_t offsetGap =
        landed < 0 ? 0 : before - graphemeCount(TextView(source_).substr(0, static_cast<std::size_t>(landed)));
    const std::int64_t copied = graphemeCount(result->text);
    const std::int64_t lengthGap = wantedCount - copied;
    ops_.log(line({"selection walk=", std::to_string(walk), " landedAt=", std::to_string(landed), " wanted=",
                   std::to_string(edit.start), " offsetGap=", std::to_string(offsetGap), " lengthGap=",
                   std::to_string(lengthGap)}));
    // With both gaps zero the keys landed as planned, so another walk would repeat the same
    // result.
    if (offsetGap == 0 && lengthGap == 0) break;
    if (landed >= 0 && copied <= 2 * wantedCount + 16) {
      if (wantedCount + lengthAdjustment + lengthGap < 1) break;
      // A positive gap means the selection landed too early. With 50 graphemes before the range
      // and 47 before the landing, the gap is 3: three more presses from Home, or three fewer from
      // End, where each press moves left.
      offsetAdjustment += fromEnd ? -offsetGap : offsetGap;
      lengthAdjustment += lengthGap;
      continue;
    }
    ops_.log("selection ignoring an implausible copy");
    break;
  }
  co_return false;
}

// Walks from the nearer end. In a 1000-grapheme note, the range 900 to 910 takes Ctrl+End, 90 Left
// and 10 Shift+Left, which anchors the selection at the range's end. A wrong selection is still
// returned, so that selectRange can measure the error; none means that keys or verification
// failed.
QCoro::Task<std::optional<SelectionCheck>> SelectionWalks::selectByKeys(TextEdit edit, std::int64_t offsetAdjustment,
                                                                       std::int64_t lengthAdjustment) {
  const TextView source = source_;
  const Text wanted(wantedOf(edit));
  const std::int64_t before = graphemeCount(source.substr(0, static_cast<std::size_t>(edit.start)));
  const std::int64_t after = graphemeCount(source.substr(static_cast<std::size_t>(edit.end)));
  const bool fromEnd = after < before;
  const std::int64_t offset = std::max<std::int64_t>(0, offsetAdjustment + (fromEnd ? after : before));
  const std::int64_t length = graphemeCount(wanted) + lengthAdjustment;
  ops_.log(line({"select fromEnd=", yesNo(fromEnd), " offset=", std::to_string(offset), " length=",
                 std::to_string(length)}));
  const int direction = fromEnd ? walk_key::kLeft : walk_key::kRight;
  const bool edge = co_await ops_.sendKey(fromEnd ? walk_key::kEnd : walk_key::kHome, true, false, 1);
  if (!edge) co_return std::nullopt;
  if (offset > 0) {
    const bool moved = co_await pressRepeated(direction, offset, false, false);
    if (!moved) co_return std::nullopt;
  }
  if (length <= 0) co_return std::nullopt;
  const bool extended = co_await pressRepeated(direction, length, false, true);
  if (!extended) co_return std::nullopt;
  co_await ops_.delay(kSettle);
  std::optional<SelectionCheck> result = co_await verifySelection(edit, fromEnd);
  const bool matched = result && result->text == wanted && result->start == edit.start;
  ops_.log(line({"selection matched=", yesNo(matched), " expected=", std::to_string(wanted.size()), " copied=",
                 result ? std::to_string(result->text.size()) : std::string("null"), " landedAt=",
                 result ? std::to_string(result->start) : std::string("null")}));
  if (!active()) co_return std::nullopt;
  co_return result;
}

// Wanted text that is unique in the source needs one copy, and its index is the answer. Repeated
// text is located through its surroundings: the selection is widened on its moving side until the
// expected text is unique, copied, then narrowed back and copied again. The second copy leaves the
// selection on the wanted range and gives its actual length.
QCoro::Task<std::optional<SelectionCheck>> SelectionWalks::verifySelection(TextEdit edit, bool fromEnd) {
  const Text wanted(wantedOf(edit));
  if (uniqueIndex(wanted) >= 0) {
    const std::optional<Text> copy = co_await ops_.copySelection(wanted, true, false);
    if (!active() || !copy) co_return std::nullopt;
    co_return SelectionCheck{uniqueIndex(*copy), *copy};
  }
  const TextView source = source_;
  const TextView context = fromEnd ? source.substr(0, static_cast<std::size_t>(edit.start))
                                   : source.substr(static_cast<std::size_t>(edit.end));
  const std::int64_t contextCount = graphemeCount(context);
  std::int64_t e = contextCount == 0 ? 0 : 1;
  Text probe;
  bool unique = false;
  for (;;) {
    probe.clear();
    if (fromEnd) {
      probe = Text(lastGraphemes(context, e));
      probe += wanted;
    } else {
      probe = wanted;
      probe += firstGraphemes(context, e);
    }
    unique = !probe.empty() && uniqueIndex(probe) >= 0;
    if (unique || e >= contextCount || e > kProbeThreshold) break;
    // Doubling keeps the number of uniqueness searches small; the cap stops at the context's own
    // length.
    e = std::min(e * 2, contextCount);
  }
  if (!unique || e == 0) co_return std::nullopt;
  const int outward = fromEnd ? walk_key::kLeft : walk_key::kRight;
  const int inward = fromEnd ? walk_key::kRight : walk_key::kLeft;
  const bool widened = co_await pressRepeated(outward, e, false, true);
  if (!widened) co_return std::nullopt;
  co_await ops_.delay(kSettle);
  const std::optional<Text> copy = co_await ops_.copySelection(probe, false, false);
  if (!active() || !copy || copy->empty()) co_return std::nullopt;
  std::int64_t at = uniqueIndex(*copy);
  if (at < 0) co_return std::nullopt;
  // Selected from the end, the right edge stays fixed while widening and narrowing, so the start
  // is derived from it. In "no pain, no gain" the second "no" widens to " no", found at 8; 8 + 3
  // gives the edge 11, and 11 - 2 gives the start 9.
  if (fromEnd) at += static_cast<std::int64_t>(copy->size());
  const bool narrowed = co_await pressRepeated(inward, e, false, true);
  if (!narrowed) co_return std::nullopt;
  co_await ops_.delay(kSettle);
  const std::optional<Text> back = co_await ops_.copySelection(wanted, true, false);
  if (!active() || !back) co_return std::nullopt;
  const auto length = static_cast<std::int64_t>(back->size());
  if (fromEnd) at -= length;
  if (at < 0 || at + length > static_cast<std::int64_t>(source_.size()) ||
      TextView(source_).substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length)) != *back) {
    co_return std::nullopt;
  }
  co_return SelectionCheck{at, *back};
}

QCoro::Task<bool> SelectionWalks::probeLines(TextEdit edit) {
  if (plan_ && plan_->sourceText == source_ && plan_->start == edit.start && plan_->end == edit.end) {
    const LineProbePlan plan = *plan_;
    co_return co_await selectMeasured(edit, plan, 0);
  }
  const TextView source = source_;
  const TextView before = source.substr(0, static_cast<std::size_t>(edit.start));
  const TextView after = source.substr(static_cast<std::size_t>(edit.end));
  const std::int64_t a = graphemeCount(before);
  const std::int64_t d = graphemeCount(after);
  // Probing costs keys of its own, so it needs a long text on both sides. Once spent, no new range
  // is probed until a measured selection succeeds.
  if (a <= kProbeThreshold || d <= kProbeThreshold || probeSpent_) co_return false;
  const bool wordMode = !(a > kLineProbeThreshold && d > kLineProbeThreshold);
  const std::int64_t beforeEstimate = wordMode ? wordSteps(before) : lineSteps(before);
  const std::int64_t afterEstimate = wordMode ? wordSteps(after) : lineSteps(after);
  const bool fromEnd = afterEstimate < beforeEstimate;
  const std::int64_t side = fromEnd ? d : a;
  probeSpent_ = true;
  const int jumpKey = wordMode ? (fromEnd ? walk_key::kLeft : walk_key::kRight) : (fromEnd ? walk_key::kUp : walk_key::kDown);
  if (wantedOf(edit).empty()) co_return false;
  std::int64_t jumps = fromEnd ? afterEstimate : beforeEstimate;
  std::int64_t keysSpent = 0;
  std::int64_t bestCost = side;
  std::int64_t bestJumps = 0;
  std::int64_t bestRemaining = side;
  std::set<std::int64_t> tried;
  for (int probe = 0; probe < 2; ++probe) {
    // Both probes together may spend at most half the plain walk: 1500 jumps for a side of 3000
    // graphemes.
    if (!active() || tried.contains(jumps) || jumps < 1 || keysSpent + jumps > side / 2) break;
    tried.insert(jumps);
    const bool edge = co_await ops_.sendKey(fromEnd ? walk_key::kEnd : walk_key::kHome, true, false, 1);
    if (!edge) co_return false;
    const bool jumped = co_await pressRepeated(jumpKey, jumps, wordMode, false);
    if (!jumped) co_return false;
    // Selecting back to the edge makes the copy exactly the text the jumps crossed; it must
    // therefore be a prefix or suffix of the source, and its grapheme count is the distance
    // covered.
    const bool selected = co_await ops_.sendKey(fromEnd ? walk_key::kEnd : walk_key::kHome, true, true, 1);
    if (!selected || !active()) co_return false;
    co_await ops_.delay(kSettle);
    keysSpent += jumps;
    const std::optional<Text> copy = co_await ops_.copySelection(std::nullopt, false, true);
    if (!active() || !copy || copy->empty() || copy->size() >= source_.size()) {
      ops_.log("line probe rejected: no exact document boundary match");
      break;
    }
    const bool atEdge = fromEnd ? source.ends_with(*copy) : source.starts_with(*copy);
    if (!atEdge) {
      probeMismatch_ = true;
      ops_.log("line probe mismatched: confirm source before any further edit");
      co_return false;
    }
    const std::int64_t measured = graphemeCount(*copy);
    const std::int64_t remaining = side - measured;
    ops_.log(line({wordMode ? "word" : "line", " probe fromEnd=", yesNo(fromEnd), " jumps=", std::to_string(jumps),
                   " measured=", std::to_string(measured), " remaining=", std::to_string(remaining)}));
    if (jumps + std::abs(remaining) < bestCost) {
      bestCost = jumps + std::abs(remaining);
      bestJumps = jumps;
      bestRemaining = remaining;
    }
    if (std::abs(remaining) > 96 && 2 * jumps < measured) {
      // Rescales by the measured yield: if 40 jumps covered 2000 of 3000 graphemes, the second
      // probe tries 60. The condition above also keeps measured from being zero here.
      jumps = std::llround(static_cast<double>(side) * static_cast<double>(jumps) / static_cast<double>(measured));
      continue;
    }
    break;
  }
  // A plan must save over 30 percent of the plain walk: for 3000 graphemes, a cost of 2100 or more
  // is refused.
  if (bestJumps == 0 || static_cast<double>(bestCost) >= 0.7 * static_cast<double>(side)) co_return false;
  plan_ = LineProbePlan{wordMode, edit.start, edit.end, fromEnd, bestJumps, bestRemaining, source_};
  const LineProbePlan plan = *plan_;
  co_return co_await selectMeasured(edit, plan, keysSpent);
}

QCoro::Task<bool> SelectionWalks::selectMeasured(TextEdit edit, LineProbePlan plan, std::int64_t keysSoFar) {
  if (!active()) co_return false;
  const Text wanted(wantedOf(edit));
  const std::int64_t wantedCount = graphemeCount(wanted);
  const bool fromEnd = plan.fromEnd;
  const int toward = fromEnd ? walk_key::kLeft : walk_key::kRight;
  const int backward = fromEnd ? walk_key::kRight : walk_key::kLeft;
  bool ok = co_await ops_.sendKey(fromEnd ? walk_key::kEnd : walk_key::kHome, true, false, 1);
  if (ok) {
    const int jumpKey = plan.wordMode ? toward : (fromEnd ? walk_key::kUp : walk_key::kDown);
    ok = co_await pressRepeated(jumpKey, plan.jumps, plan.wordMode, false);
  }
  // The remainder is negative when the jumps overshot, and the arrows then go back towards the
  // edge. It must be settled before Shift is held, since the caret's position becomes the
  // selection's anchor.
  if (ok && plan.remaining != 0) {
    ok = co_await pressRepeated(plan.remaining > 0 ? toward : backward, std::abs(plan.remaining), false, false);
  }
  if (ok) ok = co_await pressRepeated(toward, wantedCount, false, true);
  if (!ok) co_return false;
  co_await ops_.delay(kSettle);
  const std::optional<SelectionCheck> result = co_await verifySelection(edit, fromEnd);
  const bool matched = active() && result && result->text == wanted && result->start == edit.start;
  ops_.log(line({"measured selection matched=", yesNo(matched), " keys=",
                 std::to_string(keysSoFar + plan.jumps + std::abs(plan.remaining) + wantedCount)}));
  if (matched) {
    // Success allows a fresh probe for the next range. A failed check drops the plan, so that a
    // retry does not replay it, unless the walk was merely stopped.
    probeSpent_ = false;
  } else if (active()) {
    plan_.reset();
  }
  co_return matched;
}

QCoro::Task<bool> SelectionWalks::selectBody(std::int64_t count) {
  if (!active()) co_return false;
  const bool end = co_await ops_.sendKey(walk_key::kEnd, true, false, 1);
  if (!end) co_return false;
  // Selecting from the end back to the start leaves the anchor at the end, so Shift+Right trims
  // the front and the tail stays selected.
  const bool all = co_await ops_.sendKey(walk_key::kHome, true, true, 1);
  if (!all) co_return false;
  co_return co_await pressRepeated(walk_key::kRight, count, false, true);
}

// Returns the net number of Shift+Right steps that gave the right tail, which can differ from the
// source's grapheme count. An offset of zero or less selects everything with Ctrl+A and returns 0
// without checking a copy.
QCoro::Task<std::optional<std::int64_t>> SelectionWalks::selectFromOffset(std::int64_t offset) {
  if (offset <= 0) {
    if (!active()) co_return std::nullopt;
    const bool all = co_await ops_.sendKey(walk_key::kA, true, false, 1);
    if (!all) co_return std::nullopt;
    co_await ops_.delay(kSettle);
    co_return std::int64_t{0};
  }
  const TextView source = source_;
  const auto at = static_cast<std::size_t>(std::min<std::int64_t>(offset, static_cast<std::int64_t>(source.size())));
  const Text tail(source.substr(at));
  std::int64_t n = graphemeCount(source.substr(0, at));
  const bool selected = co_await selectBody(n);
  if (!selected) co_return std::nullopt;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    co_await ops_.delay(kSettle);
    const std::optional<Text> copy = co_await ops_.copySelection(tail, false, false);
    if (!active() || !copy) break;
    if (*copy == tail) co_return n;
    if (copy->empty() || !source.ends_with(*copy)) break;
    const std::size_t landed = source.size() - copy->size();
    ops_.log(line({"body selection attempt=", std::to_string(attempt), " landedAt=", std::to_string(landed),
                   " wanted=", std::to_string(offset)}));
    bool moved = false;
    // The front was trimmed too far, so it is extended back: wanted 40 but landed at 42 means two
    // Shift+Left for single-character graphemes, and n drops by 2.
    if (at < landed) {
      const std::int64_t steps = graphemeCount(source.substr(at, landed - at));
      moved = co_await pressRepeated(walk_key::kLeft, steps, false, true);
      n -= steps;
    } else {
      const std::int64_t steps = graphemeCount(source.substr(landed, at - landed));
      moved = co_await pressRepeated(walk_key::kRight, steps, false, true);
      n += steps;
    }
    if (!moved) break;
  }
  co_return std::nullopt;
}

}  // namespace app
