#include "app/targets/citrix/remote_field_text_datasource.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/injection/datasources/text_channel_replies.h"
#include "app/store/records/text.h"
#include "app/targets/bridge_call.h"
#include "app/targets/placeholder_search.h"

namespace app {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// The longest range a target-window read sizes itself by.
constexpr std::int64_t kLongestSpan = 1048576;

SelectionByTextResult remoteResult(bool selected, std::string detail) {
  return SelectionByTextResult({.selected = selected,
                                .strategy = selected ? SelectionByTextStrategy::remoteSubstring
                                                     : SelectionByTextStrategy::none,
                                .exactTextVerified = selected,
                                .detail = toText(detail)});
}

FocusedSelectionInfo selectionOf(const FocusedTextInfo& info) {
  return FocusedSelectionInfo({.selectedText = info->nativeSelectedText ? *info->nativeSelectedText : info->selectedText(),
                               .focusKey = info->focusKey,
                               .rootWindowHandle = info->rootWindowHandle,
                               .textPattern = info->textPattern,
                               .valuePattern = info->valuePattern,
                               .win32Edit = info->win32Edit,
                               .canSetSelection = info->canSetSelection,
                               .canReplaceSelection = info->canReplaceSelection,
                               .isTextField = info->isTextField,
                               .browserTextPattern = false});
}

// The occurrence of `wanted` whose start is nearest to `anchor` (the
// earlier of two as near).
std::optional<std::size_t> nearestOccurrence(const Text& text, const Text& wanted, std::size_t anchor) {
  std::optional<std::size_t> best;
  std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
  for (std::size_t at = text.find(wanted); at != Text::npos; at = text.find(wanted, at + 1)) {
    const std::size_t distance = at > anchor ? at - anchor : anchor - at;
    if (distance < bestDistance) {
      best = at;
      bestDistance = distance;
    }
    if (at > anchor) break;
  }
  return best;
}

}  // namespace

WideningWindow WideningWindow::of(const FocusedTextReadRequest& request) {
  WideningWindow window;
  window.start = request->targetStart.value_or(0);
  window.end = request->targetEnd.value_or(window.start);
  window.maximum = std::max<std::int64_t>(request->maxWindowChars, 0);
  const std::int64_t span = window.end > window.start ? std::min(window.end - window.start, kLongestSpan) : 0;
  const std::int64_t context = std::clamp<std::int64_t>(request->contextChars, 0, kLongestSpan);
  window.first = std::min(std::max(span + context, request->minWindowChars), window.maximum);
  return window;
}

std::optional<std::int64_t> WideningWindow::after(std::int64_t size) const {
  if (size >= maximum) return std::nullopt;
  return std::clamp<std::int64_t>(2 * size, size + 1, maximum);
}

std::string RemoteFieldTextDatasource::commitMethod(const Text& text) {
  const bool macro = text.find(U"{{") != Text::npos && text.find(U"}}") != Text::npos;
  return macro ? "insertMacro" : "commitText";
}

QCoro::Task<std::optional<ChannelValue>> RemoteFieldTextDatasource::call(std::string method, ChannelValue arguments) {
  const bool ready = co_await bridge_.waitUntilReady();
  if (!ready) co_return std::nullopt;
  const std::optional<uiruntime::MethodResult> reply = co_await bridge_.invoke(std::move(method), std::move(arguments));
  if (!reply || !reply->isSuccess() || reply->value().isNull()) co_return std::nullopt;
  co_return reply->value();
}

QCoro::Task<bool> RemoteFieldTextDatasource::callBool(std::string method, ChannelValue arguments) {
  const std::optional<ChannelValue> answer = co_await call(std::move(method), std::move(arguments));
  co_return answer && answer->get<bool>() != nullptr && *answer->get<bool>();
}

QCoro::Task<std::optional<FocusedTextInfo>> RemoteFieldTextDatasource::focusInfo(FocusQuery query) {
  ChannelMap arguments;
  if (query.before && query.after) {
    arguments = ChannelMap{{"windowBeforeChars", offsetArgument(*query.before)},
                           {"windowAfterChars", offsetArgument(*query.after)}};
    if (query.preferLocalWindow) arguments.set(ChannelValue("preferLocalWindow"), ChannelValue(true));
  }
  ChannelValue sent = arguments.empty() ? ChannelValue() : ChannelValue(std::move(arguments));
  const std::optional<ChannelValue> answer = co_await call("getFocusInfo", std::move(sent));
  if (!answer || answer->map() == nullptr) co_return std::nullopt;
  co_return focusedTextInfoFromMap(*answer->map());
}

QCoro::Task<bool> RemoteFieldTextDatasource::select(std::int64_t start, std::int64_t end,
                                                    std::optional<Text> expectedText) {
  ChannelMap arguments{{"start", offsetArgument(start)}, {"end", offsetArgument(end)}};
  if (expectedText) arguments.set(ChannelValue("expectedText"), ChannelValue(toUtf8(*expectedText)));
  co_return co_await callBool("setSelection", ChannelValue(std::move(arguments)));
}

QCoro::Task<bool> RemoteFieldTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  ChannelValue arguments(ChannelMap{{"vkCode", ChannelValue(static_cast<std::int32_t>(vkCode))},
                                    {"ctrl", ChannelValue(ctrl)},
                                    {"shift", ChannelValue(shift)},
                                    {"alt", ChannelValue(alt)}});
  co_return co_await callBool("simulateKeyPress", std::move(arguments));
}

QCoro::Task<bool> RemoteFieldTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool, bool ctrl, bool shift) {
  co_return co_await keys_.simulateKeyPressBatch(vkCode, count, ctrl, shift, false);
}

QCoro::Task<bool> RemoteFieldTextDatasource::setTabInterceptActive(bool) { co_return false; }

QCoro::Task<bool> RemoteFieldTextDatasource::setMacroMode(bool active) { co_return co_await keys_.setMacroMode(active); }

QCoro::Task<bool> RemoteFieldTextDatasource::tabNavigate(bool forward) {
  ChannelValue arguments(ChannelMap{{"direction", ChannelValue(forward ? "next" : "previous")}});
  co_return co_await callBool("tabNavigate", std::move(arguments));
}

QCoro::Task<std::optional<FocusedTextInfo>> RemoteFieldTextDatasource::getFocusedTextInfo(
    std::optional<std::int64_t> windowBeforeChars, std::optional<std::int64_t> windowAfterChars,
    bool preferLocalWindow) {
  co_return co_await focusInfo({windowBeforeChars, windowAfterChars, preferLocalWindow});
}

QCoro::Task<bool> RemoteFieldTextDatasource::setSelection(std::int64_t start, std::int64_t end,
                                                          std::optional<Text> expectedText) {
  co_return co_await select(start, end, std::move(expectedText));
}

QCoro::Task<SelectionByTextResult> RemoteFieldTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  const std::optional<FocusedTextInfo> info = co_await focusInfo({});
  if (!info) co_return remoteResult(false, "remote_focus_missing");
  const Text& wanted = query.text;

  // The passage where the caller last saw it: a repeated word elsewhere in
  // the note must not be the one replaced.
  if (query.targetStart && query.targetEnd) {
    const std::int64_t from = std::min(*query.targetStart, *query.targetEnd);
    const std::int64_t to = std::max(*query.targetStart, *query.targetEnd);
    if ((*info)->textBetween(from, to) == wanted) {
      const bool selected = co_await select(from, to, wanted);
      if (selected) co_return remoteResult(true, "remote_target_offsets");
    }
  }

  const Text& text = (*info)->text;
  std::optional<std::size_t> found;
  if (query.targetStart) {
    found = nearestOccurrence(text, wanted, static_cast<std::size_t>((*info)->toLocalOffset(*query.targetStart)));
  } else {
    // A start past the end of the field is the caller's mistake, not a
    // miss: the caller's text automation reports it as the failure it is.
    const std::int64_t end = (*info)->sliceBase() + static_cast<std::int64_t>(text.size());
    if (query.start > end) {
      throw std::out_of_range("search start " + std::to_string(query.start) + " lies past the end of the field (" +
                              std::to_string(end) + " characters)");
    }
    const std::size_t at = text.find(wanted, static_cast<std::size_t>((*info)->toLocalOffset(query.start)));
    if (at != Text::npos) found = at;
  }
  if (!found) co_return remoteResult(false, "remote_substring_not_found");
  const std::int64_t start = (*info)->toDocumentOffset(static_cast<std::int64_t>(*found));
  const bool selected = co_await select(start, start + static_cast<std::int64_t>(wanted.size()), std::nullopt);
  co_return remoteResult(selected, selected ? "remote_substring" : "remote_set_selection_failed");
}

QCoro::Task<std::optional<FocusedTextInfo>> RemoteFieldTextDatasource::selectNearestPlaceholder(bool forward, int,
                                                                                              int windowAfterChars,
                                                                                              int windowBeforeChars) {
  std::optional<FocusedTextInfo> info = co_await focusInfo({windowBeforeChars, windowAfterChars, true});
  if (!info) info = co_await focusInfo({});
  if (!info) co_return std::nullopt;
  const std::optional<PlaceholderMatch> match = findPlaceholder(*info, forward);
  if (!match) co_return std::nullopt;
  const bool selected = co_await select((*match)->start, (*match)->end, (*match)->text);
  if (!selected) co_return std::nullopt;
  co_return withPlaceholderSelected(*info, *match);
}

QCoro::Task<std::optional<FocusedSelectionInfo>> RemoteFieldTextDatasource::getFocusedSelectionInfo() {
  const std::optional<FocusedTextInfo> info = co_await focusInfo({});
  if (!info) co_return std::nullopt;
  co_return selectionOf(*info);
}

QCoro::Task<bool> RemoteFieldTextDatasource::replaceSelection(Text text) {
  std::string method = commitMethod(text);
  ChannelValue arguments(ChannelMap{{"text", ChannelValue(toUtf8(text))}});
  co_return co_await callBool(std::move(method), std::move(arguments));
}

QCoro::Task<std::optional<FocusedTextRead>> RemoteFieldTextDatasource::readTargetWindow(
    const FocusedTextReadRequest& request) {
  const WideningWindow window = WideningWindow::of(request);
  std::int64_t size = window.first;
  bool widened = false;
  while (true) {
    std::optional<FocusedTextInfo> info = co_await focusInfo({size, size, false});
    if (!info) co_return std::nullopt;
    const std::int64_t slice = (*info)->textSliceStartOffset;
    const bool covers =
        slice <= window.start && window.end <= slice + static_cast<std::int64_t>((*info)->text.size());
    const std::optional<std::int64_t> next = window.after(size);
    if (!(*info)->windowed || covers || !next) {
      const FocusedTextCapabilityMode capability = capabilityOf(*info);
      co_return FocusedTextRead({.info = std::move(info),
                                 .capability = capability,
                                 .widened = widened,
                                 .windowBeforeUsed = size,
                                 .windowAfterUsed = size});
    }
    size = *next;
    widened = true;
  }
}

QCoro::Task<std::optional<FocusedTextRead>> RemoteFieldTextDatasource::readFocusedSnapshot(
    FocusedTextReadRequest request) {
  switch (request->kind) {
    case FocusedTextReadKind::selectionOnly: {
      const std::optional<FocusedSelectionInfo> selection = co_await getFocusedSelectionInfo();
      if (!selection) co_return std::nullopt;
      co_return FocusedTextRead({.info = std::nullopt, .capability = capabilityOf(*selection)});
    }
    case FocusedTextReadKind::caretWindow: {
      const std::int64_t before = request->windowBeforeChars.value_or(0);
      const std::int64_t after = request->windowAfterChars.value_or(0);
      std::optional<FocusedTextInfo> info = co_await focusInfo({before, after, request->preferLocalWindow});
      if (!info) co_return std::nullopt;
      const FocusedTextCapabilityMode capability = capabilityOf(*info);
      co_return FocusedTextRead({.info = std::move(info),
                                 .capability = capability,
                                 .widened = false,
                                 .windowBeforeUsed = before,
                                 .windowAfterUsed = after});
    }
    case FocusedTextReadKind::targetWindow: co_return co_await readTargetWindow(request);
  }
  co_return std::nullopt;
}

QCoro::Task<bool> RemoteFieldTextDatasource::moveCaretTo(std::int64_t position) {
  co_return co_await select(position, position, std::nullopt);
}

QCoro::Task<bool> RemoteFieldTextDatasource::collapseSelectionToEnd() {
  const std::optional<FocusedTextInfo> info = co_await focusInfo({});
  if (!info) co_return false;
  const std::int64_t end = std::max((*info)->selectionStart, (*info)->selectionEnd);
  co_return co_await select(end, end, std::nullopt);
}

QCoro::Task<bool> RemoteFieldTextDatasource::applyShortPunctuationKeys(Text text) {
  const bool cleared = co_await replaceSelection(Text());
  if (!cleared) co_return false;
  co_return co_await replaceSelection(std::move(text));
}

QCoro::Task<bool> RemoteFieldTextDatasource::saveFocusedWindow() { co_return false; }

QCoro::Task<bool> RemoteFieldTextDatasource::restoreFocusedWindow() { co_return false; }

QCoro::Task<bool> RemoteFieldTextDatasource::insertText(Text text) { co_return co_await replaceSelection(std::move(text)); }

QCoro::Task<bool> RemoteFieldTextDatasource::setDareduzivMode(bool, bool, bool, bool, std::optional<int>) {
  co_return false;
}

QCoro::Task<std::optional<FormatAttributes>> RemoteFieldTextDatasource::getSelectionFormatAttributes() {
  co_return std::nullopt;
}

QCoro::Task<bool> RemoteFieldTextDatasource::sendKeys(Text text) { co_return co_await replaceSelection(std::move(text)); }

}  // namespace app
