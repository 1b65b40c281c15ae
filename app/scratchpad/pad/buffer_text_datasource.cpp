#include "app/scratchpad/pad/buffer_text_datasource.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "app/core/logging/logging_service.h"
#include "app/dictation/text_field_seams.h"
#include "base/failure.h"

namespace app {
namespace {

constexpr std::string_view kTag = "BufferTextDatasource";

namespace key {
constexpr int kA = 0x41;
constexpr int kC = 0x43;
constexpr int kV = 0x56;
constexpr int kX = 0x58;
}  // namespace key

std::int64_t sizeOf(TextView text) { return static_cast<std::int64_t>(text.size()); }

std::size_t commonPrefix(TextView a, TextView b) {
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The common suffix of two texts, never reaching back into their first
// `prefix` characters.
std::size_t commonSuffix(TextView a, TextView b, std::size_t prefix) {
  const std::size_t limit = std::min(a.size(), b.size()) - prefix;
  std::size_t n = 0;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

// For every offset i of `text`, how many characters from i on equal the
// start of `pattern` (the Z-function of pattern, then text, in one pass
// each): linear in both lengths.
std::vector<std::size_t> matchLengths(TextView pattern, TextView text) {
  const std::size_t m = pattern.size();
  std::vector<std::size_t> z(m, 0);
  for (std::size_t i = 1, left = 0, right = 0; i < m; ++i) {
    if (i < right) z[i] = std::min(right - i, z[i - left]);
    while (i + z[i] < m && pattern[z[i]] == pattern[i + z[i]]) ++z[i];
    if (i + z[i] > right) left = i, right = i + z[i];
  }
  if (m > 0) z[0] = m;
  std::vector<std::size_t> lengths(text.size(), 0);
  for (std::size_t i = 0, left = 0, right = 0; i < text.size(); ++i) {
    std::size_t n = i < right ? std::min(right - i, z[i - left]) : 0;
    while (n < m && i + n < text.size() && pattern[n] == text[i + n]) ++n;
    lengths[i] = n;
    if (i + n > right) left = i, right = i + n;
  }
  return lengths;
}

// A position r of `source` in `destination`: kept inside their common
// prefix, kept from the end inside their common suffix, snapped to the
// prefix's end in between.
std::int64_t mapThrough(TextView source, TextView destination, std::int64_t r) {
  const std::size_t cp = commonPrefix(source, destination);
  const std::size_t cs = commonSuffix(source, destination, cp);
  if (r <= static_cast<std::int64_t>(cp)) return r;
  if (r >= sizeOf(source) - static_cast<std::int64_t>(cs)) return sizeOf(destination) - (sizeOf(source) - r);
  return static_cast<std::int64_t>(cp);
}

// Placeholders: "{{...}}" without a closing brace inside, then "[...]"
// without a closing bracket inside, each scanned left to right without
// overlaps.
struct PlaceholderSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
void scanPlaceholders(TextView text, TextView open, char32_t close, std::size_t closeCount,
                      std::vector<PlaceholderSpan>& out) {
  std::size_t i = 0;
  while (i + open.size() <= text.size()) {
    if (text.compare(i, open.size(), open) != 0) {
      ++i;
      continue;
    }
    std::size_t k = i + open.size();
    while (k < text.size() && text[k] != close) ++k;
    bool closed = k + closeCount <= text.size();
    for (std::size_t c = 0; closed && c < closeCount; ++c) closed = text[k + c] == close;
    if (!closed) {
      ++i;
      continue;
    }
    out.push_back({static_cast<std::int64_t>(i), static_cast<std::int64_t>(k + closeCount)});
    i = k + closeCount;
  }
}
std::vector<PlaceholderSpan> placeholdersOf(TextView text) {
  std::vector<PlaceholderSpan> found;
  scanPlaceholders(text, U"{{", U'}', 2, found);
  scanPlaceholders(text, U"[", U']', 1, found);
  std::stable_sort(found.begin(), found.end(),
                   [](const PlaceholderSpan& a, const PlaceholderSpan& b) { return a.start < b.start; });
  return found;
}

}  // namespace

PadClipboard systemPadClipboard() {
  return PadClipboard{
      .write = [](const Text& text) { QGuiApplication::clipboard()->setText(QString::fromStdU32String(text)); },
      .read = []() -> std::optional<Text> {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty()) return std::nullopt;
        return text.toStdU32String();
      }};
}

std::optional<PadRebase> rebasePadEdit(TextView buffer, TextView base, TextView edit, std::int64_t selectionStart,
                                       std::int64_t selectionEnd) {
  const std::size_t p = commonPrefix(base, edit);
  const std::size_t s = commonSuffix(base, edit, p);
  const TextView removed = base.substr(p, base.size() - s - p);
  const TextView inserted = edit.substr(p, edit.size() - s - p);
  const std::size_t tail = p + removed.size();

  std::optional<std::size_t> chosen;
  if (p + removed.size() <= buffer.size() && buffer.compare(p, removed.size(), removed) == 0 &&
      commonPrefix(buffer, base) >= p) {
    chosen = p;
  } else {
    // Each offset j the removed part occurs at scores the characters equal
    // going backwards from p in the base and from j in the buffer, plus
    // those equal going forwards after the removed part in both. Both
    // sides are read for every offset at once: the backwards run as a
    // forward match of the reversed texts.
    const Text before(base.rbegin() + static_cast<std::ptrdiff_t>(base.size() - p), base.rend());
    const Text reversed(buffer.rbegin(), buffer.rend());
    const std::vector<std::size_t> backwards = matchLengths(before, reversed);
    const std::vector<std::size_t> forwards = matchLengths(base.substr(tail), buffer);
    const std::vector<std::size_t> occurs = matchLengths(removed, buffer);
    // The run backwards from just before j starts at reversed offset
    // buffer.size() - j; the run forwards at j + removed.size().
    const auto score = [&](std::size_t j) {
      const std::size_t back = j == 0 ? 0 : backwards[buffer.size() - j];
      const std::size_t after = j + removed.size();
      return back + (after < buffer.size() ? forwards[after] : 0);
    };
    std::optional<std::size_t> best;
    bool ambiguous = false;
    for (std::size_t j = 0; j + removed.size() <= buffer.size(); ++j) {
      if (!removed.empty() && occurs[j] < removed.size()) continue;
      const std::size_t value = score(j);
      if (best && value == *best) {
        ambiguous = true;
      } else if (!best || value > *best) {
        best = value;
        chosen = j;
        ambiguous = false;
      }
    }
    // Two places that fit equally well: the edit fits neither for sure.
    if (ambiguous) chosen.reset();
  }
  if (!chosen) return std::nullopt;
  const std::size_t j = *chosen;
  Text merged(buffer.substr(0, j));
  merged.append(inserted);
  merged.append(buffer.substr(j + removed.size()));

  const auto mapPosition = [&](std::int64_t position) {
    const std::int64_t pos = std::clamp<std::int64_t>(position, 0, sizeOf(edit));
    const auto pp = static_cast<std::int64_t>(p);
    const auto insertedEnd = pp + sizeOf(inserted);
    if (pos > pp && pos <= insertedEnd) return pos + (static_cast<std::int64_t>(j) - pp);
    if (pos <= pp) return mapThrough(base.substr(0, p), buffer.substr(0, j), pos);
    return static_cast<std::int64_t>(j) + sizeOf(inserted) +
           mapThrough(base.substr(tail), buffer.substr(j + removed.size()), pos - insertedEnd);
  };
  const std::int64_t start = std::clamp<std::int64_t>(mapPosition(selectionStart), 0, sizeOf(merged));
  const std::int64_t end = std::clamp<std::int64_t>(mapPosition(selectionEnd), start, sizeOf(merged));
  return PadRebase{.text = std::move(merged), .selectionStart = start, .selectionEnd = end};
}

BufferTextDatasource::BufferTextDatasource(BufferTextDatasourceDeps deps)
    : deps_(std::move(deps)), armed_(deps_.ehrTarget) {}

void BufferTextDatasource::dispose() {
  closed_ = true;
  changed_.clear();
  textChanges_.clear();
}

std::int64_t BufferTextDatasource::clamp(std::int64_t position) const {
  return std::clamp<std::int64_t>(position, 0, sizeOf(text_));
}

PadUndoEntry BufferTextDatasource::snapshot() const {
  return PadUndoEntry{.caret = caret_, .start = start_, .end = end_, .text = text_};
}

void BufferTextDatasource::offerHistory(PadUndoEntry before) {
  if (before.text == text_ || undoGroupDepth_ > 0) return;
  if (history_.size() >= kHistoryLimit) history_.erase(history_.begin());
  history_.push_back(std::move(before));
}

void BufferTextDatasource::publish(bool fromUser, bool reset) {
  if (!reset && text_ == lastNotified_) return;
  lastNotified_ = text_;
  if (!closed_) textChanges_.notify(PadTextChange{.fromUser = fromUser, .reset = reset, .text = text_});
}

void BufferTextDatasource::notifyChanged(bool reset) {
  publish(false, reset);
  ++revision_;
  if (!closed_) changed_.notify();
}

void BufferTextDatasource::resetHistory() {
  history_.clear();
  ++generation_;
}

void BufferTextDatasource::clear() {
  resetHistory();
  text_.clear();
  caret_ = start_ = end_ = 0;
  notifyChanged(true);
}

void BufferTextDatasource::loadText(const Text& text) {
  // A field's text copied in is a reset, not typing: passive learning and
  // edit observation must not take chart text as the user's own words.
  resetHistory();
  text_ = text;
  caret_ = start_ = end_ = sizeOf(text_);
  notifyChanged(true);
}

void BufferTextDatasource::replaceRange(std::int64_t start, std::int64_t end, const Text& text) {
  PadUndoEntry before = snapshot();
  const std::int64_t from = clamp(start);
  const std::int64_t to = std::clamp<std::int64_t>(end, from, sizeOf(text_));
  text_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
  caret_ = start_ = end_ = from + sizeOf(text);
  offerHistory(std::move(before));
  notifyChanged();
}

void BufferTextDatasource::applyDirect(const Text& text, std::int64_t start, std::int64_t end) {
  PadUndoEntry before = snapshot();
  text_ = text;
  start_ = clamp(start);
  end_ = std::clamp<std::int64_t>(end, start_, sizeOf(text_));
  caret_ = end_;
  offerHistory(std::move(before));
  publish(true, false);
}

void BufferTextDatasource::applyPadEdit(const Text& text, std::int64_t selectionStart, std::int64_t selectionEnd,
                                        std::optional<std::int64_t> baseRevision, std::optional<Text> baseText) {
  if (!baseRevision || *baseRevision == revision_) {
    // The overlay already shows this text: nothing goes back, and further
    // edits typed on the same base still match.
    applyDirect(text, selectionStart, selectionEnd);
    return;
  }
  const auto dropped = [&] {
    deps_.logging.debug("Dropped pad edit that no longer fits (baseRevision=" + std::to_string(*baseRevision) +
                            " currentRevision=" + std::to_string(revision_) + ")",
                        kTag);
  };
  if (!baseText) {
    dropped();
  } else if (text_ == *baseText) {
    // Only the revision moved on: the buffer's own selection is carried
    // across the edit.
    const std::size_t p = commonPrefix(*baseText, text);
    const std::size_t s = commonSuffix(*baseText, text, p);
    const auto removed = static_cast<std::int64_t>(baseText->size() - s - p);
    const auto inserted = static_cast<std::int64_t>(text.size() - s - p);
    const auto pp = static_cast<std::int64_t>(p);
    const auto carry = [&](std::int64_t position) {
      if (position < pp) return position;
      if (position <= pp + removed) return pp + inserted;
      return position + inserted - removed;
    };
    const std::int64_t start = std::clamp<std::int64_t>(carry(start_), 0, sizeOf(text));
    const std::int64_t end = std::clamp<std::int64_t>(carry(end_), start, sizeOf(text));
    applyDirect(text, start, end);
  } else if (const std::optional<PadRebase> rebased =
                 rebasePadEdit(text_, *baseText, text, selectionStart, selectionEnd)) {
    applyDirect(rebased->text, rebased->selectionStart, rebased->selectionEnd);
  } else {
    dropped();
  }
  // The overlay shows its own text, which now differs from the buffer's:
  // the new revision sends the buffer's back.
  notifyChanged();
}

void BufferTextDatasource::undo() {
  if (history_.empty()) return;
  PadUndoEntry entry = std::move(history_.back());
  history_.pop_back();
  text_ = std::move(entry.text);
  caret_ = entry.caret;
  start_ = entry.start;
  end_ = entry.end;
  notifyChanged();
}

void BufferTextDatasource::select(std::int64_t start, std::int64_t end) {
  start_ = clamp(start);
  end_ = std::clamp<std::int64_t>(end, start_, sizeOf(text_));
  caret_ = end_;
  notifyChanged();
}

bool BufferTextDatasource::setCaret(std::int64_t offset) {
  caret_ = start_ = end_ = clamp(offset);
  notifyChanged();
  return true;
}

bool BufferTextDatasource::replaceSelectedText(const Text& text) {
  replaceRange(start_, end_, text);
  return true;
}

void BufferTextDatasource::insertAtSelection(const Text& text) {
  if (start_ < end_) {
    replaceRange(start_, end_, text);
  } else {
    const std::int64_t at = clamp(caret_);
    replaceRange(at, at, text);
  }
}

FocusedTextInfo BufferTextDatasource::focusedTextInfo(std::optional<Text> nativeSelectedText) const {
  return FocusedTextInfo(FocusedTextInfoFields{.text = text_,
                                               .caret = caret_,
                                               .selectionStart = start_,
                                               .selectionEnd = end_,
                                               .focusKey = Text(kFocusKey.begin(), kFocusKey.end()),
                                               .rootWindowHandle = std::nullopt,
                                               .textPattern = true,
                                               .valuePattern = true,
                                               .win32Edit = false,
                                               .canSetSelection = true,
                                               .canReplaceSelection = true,
                                               .isTextField = true,
                                               .nativeSelectedText = std::move(nativeSelectedText),
                                               .windowed = false,
                                               .textSliceStartOffset = 0,
                                               .textWindowClippedStart = false,
                                               .textWindowClippedEnd = false,
                                               .preciseOffsets = true,
                                               .browserTextPattern = false});
}

bool BufferTextDatasource::copySelection() {
  if (start_ >= end_) return true;
  const Text selected = text_.substr(static_cast<std::size_t>(start_), static_cast<std::size_t>(end_ - start_));
  try {
    deps_.clipboard.write(selected);
    return true;
  } catch (...) {
    deps_.logging.debug("Clipboard write failed (" + std::to_string(selected.size()) +
                            " chars): " + base::failure_message(std::current_exception()),
                        kTag);
    return false;
  }
}

void BufferTextDatasource::moveTo(std::int64_t position, bool extend) {
  const std::int64_t q = clamp(position);
  if (!extend) {
    caret_ = start_ = end_ = q;
  } else {
    const std::int64_t anchor = caret_ == end_ ? start_ : end_;
    start_ = std::min(anchor, q);
    end_ = std::max(anchor, q);
    caret_ = q;
  }
  notifyChanged();
}

bool BufferTextDatasource::pressKey(int vkCode, bool ctrl, bool shift, bool alt) {
  if (ctrl) {
    switch (vkCode) {
      case key::kA:
        start_ = 0;
        caret_ = end_ = sizeOf(text_);
        notifyChanged();
        return true;
      case key::kC:
        return copySelection();
      case key::kV: {
        std::optional<Text> pasted;
        try {
          pasted = deps_.clipboard.read();
        } catch (...) {
          deps_.logging.debug("Clipboard read failed: " + base::failure_message(std::current_exception()), kTag);
          return false;
        }
        if (!pasted || pasted->empty()) return true;
        insertAtSelection(*pasted);
        return true;
      }
      case key::kX: {
        const bool copied = copySelection();
        if (copied && start_ < end_) replaceRange(start_, end_, Text());
        return copied;
      }
      case virtual_key::kZ:
        if (!shift && !alt) undo();
        return true;
      default:
        break;
    }
  }
  const auto lineStart = [this] {
    const std::size_t at = static_cast<std::size_t>(clamp(caret_));
    const std::size_t feed = at == 0 ? TextView::npos : text_.rfind(U'\n', at - 1);
    return feed == TextView::npos ? std::int64_t{0} : static_cast<std::int64_t>(feed + 1);
  };
  const auto lineEnd = [this] {
    const std::size_t feed = text_.find(U'\n', static_cast<std::size_t>(clamp(caret_)));
    return feed == TextView::npos ? sizeOf(text_) : static_cast<std::int64_t>(feed);
  };
  switch (vkCode) {
    case virtual_key::kLeft:
      moveTo(ctrl ? lineStart() : std::max<std::int64_t>(caret_ - 1, 0), shift);
      return true;
    case virtual_key::kRight:
      moveTo(ctrl ? lineEnd() : std::min(caret_ + 1, sizeOf(text_)), shift);
      return true;
    case virtual_key::kHome:
      moveTo(ctrl ? 0 : lineStart(), shift);
      return true;
    case virtual_key::kEnd:
      moveTo(ctrl ? sizeOf(text_) : lineEnd(), shift);
      return true;
    case virtual_key::kDelete:
      if (start_ < end_) {
        replaceRange(start_, end_, Text());
      } else if (clamp(caret_) < sizeOf(text_)) {
        replaceRange(clamp(caret_), clamp(caret_) + 1, Text());
      }
      return true;
    case virtual_key::kBackspace:
      if (start_ < end_) {
        replaceRange(start_, end_, Text());
      } else if (clamp(caret_) > 0) {
        replaceRange(clamp(caret_) - 1, clamp(caret_), Text());
      }
      return true;
    case virtual_key::kEnter:
      insertAtSelection(U"\n");
      return true;
    default:
      return true;
  }
}

QCoro::Task<bool> BufferTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  co_return pressKey(vkCode, ctrl, shift, alt);
}

QCoro::Task<bool> BufferTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool /*alt*/, bool ctrl,
                                                             bool shift) {
  // Ctrl+Z presses undo one step each; any other batch is one step.
  const bool grouped = !(ctrl && vkCode == virtual_key::kZ);
  std::optional<PadUndoEntry> before;
  const std::int64_t generation = generation_;
  if (grouped) {
    before = snapshot();
    ++undoGroupDepth_;
  }
  const auto endGroup = [&] {
    if (!grouped) return;
    --undoGroupDepth_;
    if (generation == generation_) offerHistory(std::move(*before));
  };
  for (int i = 0; i < count; ++i) {
    try {
      QCoro::Task<bool> press = simulateKeyPress(vkCode, false, ctrl, shift);
      co_await std::move(press);
    } catch (...) {
      endGroup();
      throw;
    }
  }
  endGroup();
  co_return true;
}

QCoro::Task<bool> BufferTextDatasource::setTabInterceptActive(bool active) {
  QCoro::Task<bool> routed = armed_.setTabInterceptActive(active);
  co_return co_await std::move(routed);
}

QCoro::Task<bool> BufferTextDatasource::setMacroMode(bool active) {
  QCoro::Task<bool> routed = armed_.setMacroMode(active);
  co_return co_await std::move(routed);
}

QCoro::Task<bool> BufferTextDatasource::tabNavigate(bool /*forward*/) { co_return false; }

QCoro::Task<std::optional<FocusedTextInfo>> BufferTextDatasource::getFocusedTextInfo(std::optional<std::int64_t>,
                                                                                     std::optional<std::int64_t>,
                                                                                     bool) {
  co_return focusedTextInfo();
}

QCoro::Task<bool> BufferTextDatasource::setSelection(std::int64_t start, std::int64_t end, std::optional<Text>) {
  select(start, end);
  co_return true;
}

QCoro::Task<SelectionByTextResult> BufferTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  const std::size_t from = static_cast<std::size_t>(clamp(query.start));
  const std::size_t at = text_.find(query.text, from);
  if (at == Text::npos) {
    co_return SelectionByTextResult(SelectionByTextResultFields{.strategy = SelectionByTextStrategy::genericFindText});
  }
  start_ = static_cast<std::int64_t>(at);
  caret_ = end_ = start_ + sizeOf(query.text);
  notifyChanged();
  co_return SelectionByTextResult(SelectionByTextResultFields{
      .selected = true, .strategy = SelectionByTextStrategy::genericFindText, .exactTextVerified = true});
}

QCoro::Task<std::optional<FocusedTextInfo>> BufferTextDatasource::selectNearestPlaceholder(bool forward, int, int,
                                                                                           int) {
  const std::vector<PlaceholderSpan> found = placeholdersOf(text_);
  if (found.empty()) co_return std::nullopt;
  const std::int64_t reference = start_ < end_ ? end_ : caret_;
  std::optional<PlaceholderSpan> chosen;
  if (forward) {
    for (const PlaceholderSpan& ph : found) {
      const bool contains = ph.start <= start_ && ph.end >= end_;
      if (ph.start >= reference && !contains) {
        chosen = ph;
        break;
      }
    }
    if (!chosen) chosen = found.front();
  } else {
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      if (it->start < reference && (it->start > start_ || it->end < end_)) {
        chosen = *it;
        break;
      }
    }
    if (!chosen) chosen = found.back();
  }
  start_ = chosen->start;
  caret_ = end_ = chosen->end;
  notifyChanged();
  co_return focusedTextInfo(text_.substr(static_cast<std::size_t>(start_), static_cast<std::size_t>(end_ - start_)));
}

QCoro::Task<std::optional<FocusedSelectionInfo>> BufferTextDatasource::getFocusedSelectionInfo() {
  const Text selected = start_ < end_ ? text_.substr(static_cast<std::size_t>(start_),
                                                     static_cast<std::size_t>(end_ - start_))
                                      : Text();
  co_return FocusedSelectionInfo(FocusedSelectionInfoFields{.selectedText = selected,
                                                            .focusKey = Text(kFocusKey.begin(), kFocusKey.end()),
                                                            .rootWindowHandle = std::nullopt,
                                                            .textPattern = true,
                                                            .valuePattern = true,
                                                            .win32Edit = false,
                                                            .canSetSelection = true,
                                                            .canReplaceSelection = true,
                                                            .isTextField = false,
                                                            .browserTextPattern = false});
}

QCoro::Task<bool> BufferTextDatasource::replaceSelection(Text text) {
  co_return replaceSelectedText(text);
}

QCoro::Task<std::optional<FocusedTextRead>> BufferTextDatasource::readFocusedSnapshot(FocusedTextReadRequest request) {
  if (request->kind == FocusedTextReadKind::selectionOnly) {
    co_return FocusedTextRead(FocusedTextReadFields{.capability = FocusedTextCapabilityMode::textPattern});
  }
  co_return FocusedTextRead(FocusedTextReadFields{.info = focusedTextInfo(),
                                                  .capability = FocusedTextCapabilityMode::textPattern,
                                                  .widened = false,
                                                  .windowBeforeUsed = request->windowBeforeChars,
                                                  .windowAfterUsed = request->windowAfterChars});
}

QCoro::Task<bool> BufferTextDatasource::moveCaretTo(std::int64_t position) {
  moveTo(position, false);
  co_return true;
}

QCoro::Task<bool> BufferTextDatasource::collapseSelectionToEnd() {
  moveTo(std::clamp<std::int64_t>(end_, 0, sizeOf(text_)), false);
  co_return true;
}

QCoro::Task<bool> BufferTextDatasource::applyShortPunctuationKeys(Text text) {
  replaceSelectedText(Text());
  insertAtSelection(text);
  co_return true;
}

QCoro::Task<bool> BufferTextDatasource::saveFocusedWindow() { co_return true; }

QCoro::Task<bool> BufferTextDatasource::restoreFocusedWindow() { co_return true; }

QCoro::Task<bool> BufferTextDatasource::insertText(Text text) {
  insertAtSelection(text);
  co_return true;
}

QCoro::Task<bool> BufferTextDatasource::setDareduzivMode(bool, bool, bool, bool, std::optional<int>) {
  co_return true;
}

QCoro::Task<std::optional<FormatAttributes>> BufferTextDatasource::getSelectionFormatAttributes() {
  co_return std::nullopt;
}

QCoro::Task<bool> BufferTextDatasource::sendKeys(Text text) {
  insertAtSelection(text);
  co_return true;
}

}  // namespace app
