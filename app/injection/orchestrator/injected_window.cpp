#include "app/injection/orchestrator/injected_window.h"

#include <algorithm>
#include <utility>

#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/ecma_text.h"

namespace app {
namespace {

constexpr std::size_t kMaxDiffChars = 65536;

// No-break spaces compare as spaces.
char32_t comparable(char32_t c) { return c == U'\u00A0' ? U' ' : c; }

bool sameText(TextView a, TextView b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char32_t x, char32_t y) { return comparable(x) == comparable(y); });
}

std::size_t countOf(TextView text, char32_t c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

// The read shows the whole field, or a window cut at both ends.
bool wholeOrCutAtBothEnds(const FocusedTextInfo& read) {
  return !read->windowed || (read->textWindowClippedStart && read->textWindowClippedEnd);
}

bool windowedWithoutPreciseOffsets(const FocusedTextInfo& read) { return read->windowed && !read->preciseOffsets; }

std::int64_t lengthOf(const Text& text) { return static_cast<std::int64_t>(text.size()); }

}  // namespace

bool isAccessibilityFocusKey(TextView focusKey) { return focusKey.starts_with(U"macos_ax_"); }

std::optional<DiffedWindow> diffAccessibilityInsertion(const FocusedTextInfo& before,
                                                       const std::optional<FocusedTextInfo>& after, TextView written) {
  if (!after || (*after)->focusKey != before->focusKey || written.empty()) return std::nullopt;
  const FocusedTextInfo& later = *after;
  if (before->hasSelection() || later->hasSelection()) return std::nullopt;
  if (!wholeOrCutAtBothEnds(before) || !wholeOrCutAtBothEnds(later)) return std::nullopt;
  if (before->sliceBase() != 0 || later->sliceBase() != 0) return std::nullopt;
  if (before->text.size() > kMaxDiffChars || later->text.size() > kMaxDiffChars) return std::nullopt;
  const TextView old = before->text;
  const TextView now = later->text;
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(old.size(), now.size());
  while (prefix < shorter && comparable(old[prefix]) == comparable(now[prefix])) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         comparable(old[old.size() - 1 - suffix]) == comparable(now[now.size() - 1 - suffix])) {
    ++suffix;
  }
  const TextView removed = old.substr(prefix, old.size() - suffix - prefix);
  const TextView added = now.substr(prefix, now.size() - suffix - prefix);
  std::size_t leading = 0;
  while (leading < written.size() && isEcmaSpace(written[leading])) ++leading;
  const auto start = static_cast<std::int64_t>(prefix);
  const bool writtenHasBreak = written.find(U'\n') != TextView::npos;
  if (sameText(removed, U"\n") && leading > 0 && leading < written.size() && !writtenHasBreak) {
    Text split(written.substr(0, leading));
    split += U'\n';
    split += written.substr(leading);
    if (sameText(added, split)) {
      return DiffedWindow{Text(added.substr(leading + 1)), Text(), start + static_cast<std::int64_t>(leading) + 1};
    }
  }
  if (removed.empty() && sameText(added, written)) return DiffedWindow{Text(added), Text(), start};
  if (sameText(removed, U"\n") && !writtenHasBreak && countOf(added, U'\n') <= 1) {
    Text joined(added);
    std::erase(joined, U'\n');
    if (sameText(joined, written)) return DiffedWindow{Text(added), Text(U"\n"), start};
  }
  return std::nullopt;
}

std::optional<LocatedText> locateInsertedText(const FocusedTextInfo& before, const std::optional<FocusedTextInfo>& after,
                                              const Text& written, std::int64_t insertionStart,
                                              std::int64_t insertionEnd) {
  if (!after) return std::nullopt;
  const FocusedTextInfo& later = *after;
  if (!later->isTextField || later->hasSelection() || later->focusKey != before->focusKey) return std::nullopt;
  if (windowedWithoutPreciseOffsets(before) || windowedWithoutPreciseOffsets(later)) return std::nullopt;
  const std::int64_t end = later->caret;
  if (end < insertionStart) return std::nullopt;
  const std::int64_t start = end - lengthOf(written);
  if (start < insertionStart) {
    const std::int64_t sliceStart = before->sliceBase();
    const std::int64_t sliceEnd = sliceStart + lengthOf(before->text);
    if (start < sliceStart) return std::nullopt;
    if (before->windowed && (start > sliceEnd || insertionEnd > sliceEnd)) return std::nullopt;
    return LocatedText{start, written};
  }
  if (start > insertionStart) {
    const std::int64_t afterStart = later->sliceBase();
    const std::int64_t afterEnd = afterStart + lengthOf(later->text);
    if (later->windowed && (insertionStart < afterStart || end > afterEnd)) return std::nullopt;
    return LocatedText{insertionStart, later->textBetween(insertionStart, end)};
  }
  return LocatedText{insertionStart, written};
}

namespace {

// The write's window over the field `field` read: `beforeText` at `start`
// became `afterText`.
std::optional<RecentEditWindow> recordWindow(RecentEditLedger& ledger, const InjectedWindowWrite& write,
                                             const FocusedTextInfo& field, std::int64_t start, Text beforeText,
                                             Text afterText) {
  return ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                 .beforeText = std::move(beforeText),
                                                 .afterText = std::move(afterText),
                                                 .source = write.source,
                                                 .focusKey = field->focusKey,
                                                 .rootWindowHandle = field->rootWindowHandle,
                                                 .commitId = write.commitId,
                                                 .boundaryKind = write.boundaryKind,
                                                 .commandSpans = write.commandSpans,
                                                 .protectedSpans = write.protectedSpans});
}

// A window whose offsets index only its own text still gives field
// offsets when it was cut short at the field's start: it begins there.
bool offsetsHoldInTheField(const FocusedTextInfo& read) {
  return !windowedWithoutPreciseOffsets(read) || read->textWindowClippedStart;
}

// Without a read from before the write (the field did not answer), a
// trusted read after it still places the text: it ends at the caret there.
std::optional<RecentEditWindow> placeByAfterRead(RecentEditLedger& ledger, const InjectedWindowWrite& write) {
  if (!write.after) return std::nullopt;
  const FocusedTextInfo& later = *write.after;
  if (!later->isTextField || later->hasSelection() || !offsetsHoldInTheField(later)) return std::nullopt;
  const std::int64_t end = later->caret;
  const std::int64_t start = end - lengthOf(write.writtenText);
  const std::int64_t base = later->sliceBase();
  if (start < base || end > base + lengthOf(later->text)) return std::nullopt;
  if (!sameText(later->textBetween(start, end), write.writtenText)) return std::nullopt;
  return recordWindow(ledger, write, later, start, Text(), write.writtenText);
}

}  // namespace

std::optional<RecentEditWindow> buildInjectedWindow(RecentEditLedger& ledger, const InjectedWindowWrite& write) {
  if (write.writtenText.empty()) return std::nullopt;
  if (!write.before) return placeByAfterRead(ledger, write);
  const FocusedTextInfo& before = *write.before;
  if (write.commandSpans.empty() && write.protectedSpans.empty() && isAccessibilityFocusKey(before->focusKey)) {
    if (std::optional<DiffedWindow> diffed = diffAccessibilityInsertion(before, write.after, write.writtenText)) {
      return recordWindow(ledger, write, before, diffed->start, std::move(diffed->before), std::move(diffed->after));
    }
  }
  const std::int64_t base = before->sliceBase();
  const std::int64_t limit = base + lengthOf(before->text);
  const bool selected = before->hasSelection();
  const std::int64_t insertionStart = std::clamp(selected ? before->selectionStart : before->caret, base, limit);
  const std::int64_t insertionEnd =
      selected ? std::clamp(before->selectionEnd, insertionStart, limit) : insertionStart;
  std::optional<LocatedText> located =
      locateInsertedText(before, write.after, write.writtenText, insertionStart, insertionEnd);
  if (!located) {
    const std::int64_t replaced = std::clamp<std::int64_t>(write.insertionOffset, 0, insertionStart - base);
    located = LocatedText{insertionStart - replaced, write.writtenText};
  }
  return recordWindow(ledger, write, before, located->start, before->textBetween(located->start, insertionEnd),
                      std::move(located->text));
}

}  // namespace app
