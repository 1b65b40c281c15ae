/*
 * Turns field edits into the writes for a surface, and those writes into an undo record. The edits
 * are sorted by start; on a browser text-pattern surface they then pass through a line-run writer
 * that holds one open span, widens it while placeholder lines adjoin, and emits it as a single
 * write when something else comes between. Writes carry pre-fill document offsets, while undo
 * pieces carry post-fill ones. The remaining code compares the shape of line breaks before and
 * after, for the log.
 */
#include "app/dictation/flow/flow_fill_plan.h"

#include <algorithm>


namespace app {
namespace {

bool isBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

struct LineBounds {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// From just after the last break before `start` to the first break at or
// after `end` (local offsets).
LineBounds lineBounds(TextView text, std::int64_t start, std::int64_t end) {
  // In "a\nbcd\ne" the range 3-4 grows to 2-5, the whole of "bcd". The breaks themselves stay
  // outside the bounds.
  std::int64_t from = start;
  while (from > 0 && !isBreak(text[static_cast<std::size_t>(from - 1)])) --from;
  std::int64_t to = std::max(start, end);
  const auto size = static_cast<std::int64_t>(text.size());
  while (to < size && !isBreak(text[static_cast<std::size_t>(to)])) ++to;
  return {from, to};
}

// An empty range counts as only breaks, so directly touching spans merge.
bool onlyBreaksBetween(TextView text, std::int64_t from, std::int64_t to) {
  for (std::int64_t i = from; i < to; ++i) {
    if (!isBreak(text[static_cast<std::size_t>(i)])) return false;
  }
  return true;
}

// The span under construction. `start` and `end` are local to the text that was read, while the
// edits inside keep document offsets.
struct PendingSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::vector<RangeEdit> edits;
};

// Merges neighbouring placeholder edits into whole-line writes.
class LineRunWriter {
 public:
  LineRunWriter(const FocusedTextInfo& info, FlowFieldEdits& plan) : info_(info), plan_(plan) {}

  // Needs the edits in order of start: the open span grows forward, and `previousEnd_` must be the
  // end of the nearest edit before this one.
  void add(const FlowFieldEdit& edit) {
    const TextView text = info_->text;
    const std::int64_t localStart = info_->toLocalOffset(edit.edit.start);
    const std::int64_t localEnd = info_->toLocalOffset(edit.edit.end);
    if (!edit.placeholder) {
      // A stray token is written by itself, so the open run is cut off at its start; otherwise
      // both writes would cover the token.
      flush(localStart);
      plan_.writes.push_back(edit.edit);
    } else {
      const LineBounds line = lineBounds(text, localStart, localEnd);
      if (!pending_) {
        std::int64_t start = line.start;
        // On a line that already had a stray token written, the run starts after that token. With
        // a line at 0-30, a stray at 5-12 and a placeholder at 15, the span is 12-30 and the two
        // writes do not overlap.
        if (previousEnd_ && *previousEnd_ > line.start && *previousEnd_ <= line.end) start = *previousEnd_;
        // Text other than breaks between the two lines ends the run, so untouched lines are not
        // rewritten. Blank lines do not end it.
        pending_ = PendingSpan{start, line.end, {edit.edit}};
      } else if (pending_->end < line.start && !onlyBreaksBetween(text, pending_->end, line.start)) {
        flush(line.start);
        pending_ = PendingSpan{line.start, line.end, {edit.edit}};
      } else {
        // Same line, or a line separated by breaks alone: both edits go into one write, and the
        // breaks between them become part of it.
        pending_->edits.push_back(edit.edit);
        pending_->end = std::max(pending_->end, line.end);
      }
    }
    previousEnd_ = localEnd;
  }

  // Closes the open span, if there is one, and turns it into a write that replaces its current
  // text with the same text after its edits. `limit` can shorten the span but not extend it.
  void flush(std::optional<std::int64_t> limit) {
    if (!pending_) return;
    if (limit && *limit < pending_->end) pending_->end = *limit;
    const std::int64_t start = info_->toDocumentOffset(pending_->start);
    const std::int64_t end = info_->toDocumentOffset(pending_->end);
    Text current = info_->textBetween(start, end);
    Text filled = applyFieldEdits(current, start, pending_->edits);
    if (!flushedAny_) {
      plan_.regionStart = start;
      plan_.regionEnd = end;
      plan_.regionText = current;
      flushedAny_ = true;
    }
    plan_.writes.push_back(RangeEdit{start, end, std::move(filled), std::move(current)});
    pending_.reset();
  }

  bool flushedAny() const { return flushedAny_; }

 private:
  const FocusedTextInfo& info_;
  FlowFieldEdits& plan_;
  std::optional<PendingSpan> pending_;
  std::optional<std::int64_t> previousEnd_;
  bool flushedAny_ = false;
};

std::int64_t length(TextView text) { return static_cast<std::int64_t>(text.size()); }

}  // namespace

// CR LF counts as one character, so "a\r\n\r\nb" gives len=4 breaks=2 runs=1, the same as with
// plain LF.
std::string lineBreakSignature(TextView text) {
  std::int64_t size = 0;
  int breaks = 0;
  int runs = 0;
  bool inRun = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    ++size;
    const bool lineBreak = isBreak(text[i]);
    if (lineBreak) ++breaks;
    if (lineBreak && !inRun) ++runs;
    inRun = lineBreak;
  }
  return "len=" + std::to_string(size) + " breaks=" + std::to_string(breaks) + " runs=" + std::to_string(runs);
}

FlowFieldEdits planFieldEdits(const FocusedTextInfo& info, std::vector<FlowFieldEdit> edits) {
  // The region below runs from the first edit's start to the last one's end, and the line-run
  // writer relies on the same order.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const FlowFieldEdit& a, const FlowFieldEdit& b) { return a.edit.start < b.edit.start; });
  FlowFieldEdits plan;
  const auto wholeRegion = [&] {
    if (edits.empty()) return;
    plan.regionStart = edits.front().edit.start;
    plan.regionEnd = edits.back().edit.end;
    plan.regionText = info->textBetween(plan.regionStart, plan.regionEnd);
  };
  if (!info->browserTextPattern) {
    wholeRegion();
    for (const FlowFieldEdit& edit : edits) plan.writes.push_back(edit.edit);
    return plan;
  }
  LineRunWriter writer(info, plan);
  for (const FlowFieldEdit& edit : edits) writer.add(edit);
  // The last run is still open after the loop and would be lost without this.
  writer.flush(std::nullopt);
  // With stray tokens alone no run was flushed, so the region is taken from the edits.
  if (!writer.flushedAny()) wholeRegion();
  plan.log = FlowLogLine{false, "Flow: browser surface \u2014 " + std::to_string(plan.writes.size()) +
                                    " edit(s) for " + std::to_string(edits.size()) + " fields (" +
                                    lineBreakSignature(plan.regionText) + ")"};
  return plan;
}

// With several writes each start moves by the length change of those before it. If a write at 10
// replaces 9 characters with 4, one planned at 40 is recorded at 35.
FlowUndoInfo buildFillPlan(TextView filledText, const FocusedTextInfo& info, const FlowFieldEdits& plan) {
  if (!info->browserTextPattern || plan.writes.size() < 2) {
    return FlowUndoInfo({.start = plan.regionStart, .previousText = plan.regionText, .afterText = Text(filledText)});
  }
  std::vector<RangeEdit> writes = plan.writes;
  std::stable_sort(writes.begin(), writes.end(),
                   [](const RangeEdit& a, const RangeEdit& b) { return a.start < b.start; });
  std::int64_t shift = 0;
  std::vector<FlowUndoPiece> pieces;
  for (const RangeEdit& write : writes) {
    pieces.push_back(FlowUndoPiece(
        {.start = write.start + shift, .previousText = write.expectedText, .afterText = write.replacement}));
    shift += length(write.replacement) - length(write.expectedText);
  }
  // The first piece goes into the record's own fields and the rest into `pieces`, so a non-empty
  // `pieces` marks an undo of several writes.
  FlowUndoPiece first = pieces.front();
  pieces.erase(pieces.begin());
  return FlowUndoInfo({.start = first->start,
                       .previousText = first->previousText,
                       .afterText = first->afterText,
                       .pieces = List<FlowUndoPiece>(std::move(pieces))});
}

FlowLogLine verifyLineStructure(TextView expected, const std::optional<FocusedTextInfo>& refreshed, std::int64_t start,
                                std::int64_t end) {
  const std::string signature = lineBreakSignature(expected);
  // A read that is not windowed counts as covering the region; a windowed one must contain both
  // ends of it.
  const bool covered = refreshed && (!(*refreshed)->windowed ||
                                     (start >= (*refreshed)->sliceBase() &&
                                      (*refreshed)->sliceBase() + length((*refreshed)->text) >= end));
  if (!covered) {
    return {true, "Flow: filled region structure not verifiable (expected[" + signature +
                      "], no refreshed read covering " + std::to_string(start) + "-" + std::to_string(end) + ")"};
  }
  const std::string observed = lineBreakSignature((*refreshed)->textBetween(start, end));
  if (observed == signature) return {false, "Flow: filled region line-break structure preserved [" + signature + "]"};
  return {false, "Flow: filled region line-break structure changed: expected[" + signature + "] observed[" + observed +
                     "]"};
}

}  // namespace app
