/*
 * Turns each text operation into calls on the UI automation channel and turns the replies back
 * into records or booleans. Every request but the key batch passes through call, which throws when
 * nobody answers or handles the method. callForBool and callForMap build on it and leave it to
 * passUpIfAsked whether an error reply becomes an exception or a plain false or nullopt. Field
 * reads meet in readTextInfo, which readTargetWindow repeats with growing windows until the target
 * is covered.
 */
#include "app/injection/datasources/local_text_datasource.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/injection/automation/text_errors.h"
#include "app/injection/datasources/text_channel_replies.h"

namespace app {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// The desktop program reads its integer arguments as 32-bit values.
ChannelValue wireInt(std::int64_t value) {
  // Values out of range stick to the nearest limit instead of wrapping: 3000000000 is sent as
  // 2147483647, where a bare cast would give -1294967296.
  return ChannelValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

ChannelValue wireText(const Text& text) { return ChannelValue(toUtf8(text)); }

ChannelValue textArgument(const Text& text) { return ChannelValue(ChannelMap{{"text", wireText(text)}}); }
ChannelValue activeArgument(bool active) { return ChannelValue(ChannelMap{{"active", ChannelValue(active)}}); }

// A missing value leaves its key out of the map altogether, so the receiver can tell "not given"
// from 0.
void setIfGiven(ChannelMap& map, const char* key, const std::optional<std::int64_t>& value) {
  if (value) map.set(ChannelValue(key), wireInt(*value));
}

// Keeps the code, message and details together, so that callers can inspect the error first and
// throw it only if they must.
ChannelPlatformError platformError(const MethodResult& result) {
  return ChannelPlatformError(result.errorCode(), result.errorMessage(), result.errorDetails());
}

// The desktop program's answer to a read while the accessibility bus
// cannot be reached.
constexpr std::string_view kAccessibilityUnreachable = "ACCESSIBILITY_UNREACHABLE";

// Sizes of a target-window read.
constexpr std::int64_t kLongestSpan = 1048576;

}  // namespace

// Returns error replies to the caller like any other; only a missing answer or a missing handler
// throws here. The parameters are taken by value because the coroutine outlives the caller's
// expression when it suspends.
QCoro::Task<MethodResult> LocalTextDatasource::call(std::string method, ChannelValue arguments) {
  // The name is copied into the call, not moved, since the messages below still need it.
  const std::optional<MethodResult> reply = co_await ui_automation_(method, std::move(arguments));
  if (!reply) throw ChannelCallError("No answer to " + method + " on " + std::string(kChannel));
  if (reply->isNotImplemented()) throw ChannelCallError("No handler for " + method + " on " + std::string(kChannel));
  co_return *reply;
}

QCoro::Task<bool> LocalTextDatasource::callForBool(std::string method, ChannelValue arguments,
                                                   OnPlatformError onError) {
  const MethodResult result = co_await call(std::move(method), std::move(arguments));
  if (result.isError()) {
    passUpIfAsked(result, onError);
    co_return false;
  }
  // A success reply that holds something other than a bool gives a null pointer and counts as
  // false.
  const bool* value = result.value().get<bool>();
  co_return value != nullptr && *value;
}

// Returns normally when the error is to be swallowed, so the caller must go on to its own false or
// nullopt. With passUpUnreachable, for example, only the accessibility-unreachable code throws and
// other codes return.
void LocalTextDatasource::passUpIfAsked(const MethodResult& result, OnPlatformError onError) {
  // Built before the decision because both the write test and the code test look at it; the write
  // test takes an exception_ptr, hence the wrapping.
  ChannelPlatformError error = platformError(result);
  const bool passUp =
      onError == OnPlatformError::passUp ||
      (onError == OnPlatformError::passUpUnconfirmed && isUnconfirmedTextWrite(std::make_exception_ptr(error))) ||
      (onError == OnPlatformError::passUpUnreachable && error.code() == kAccessibilityUnreachable);
  if (passUp) throw error;
}

// nullopt stands both for a swallowed error and for a reply that is not a map, such as null when
// there is nothing to report.
QCoro::Task<std::optional<ChannelMap>> LocalTextDatasource::callForMap(std::string method, ChannelValue arguments,
                                                                      OnPlatformError onError) {
  const MethodResult result = co_await call(std::move(method), std::move(arguments));
  if (result.isError()) {
    passUpIfAsked(result, onError);
    co_return std::nullopt;
  }
  const ChannelMap* map = result.value().map();
  if (map == nullptr) co_return std::nullopt;
  // Copies the map out: the pointer refers into the local reply, which ends with this coroutine.
  co_return *map;
}

QCoro::Task<bool> LocalTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  ChannelMap arguments{{"vkCode", wireInt(vkCode)},
                       {"ctrl", ChannelValue(ctrl)},
                       {"shift", ChannelValue(shift)},
                       {"alt", ChannelValue(alt)}};
  co_return co_await callForBool("simulateKeyPress", ChannelValue(std::move(arguments)),
                                 OnPlatformError::answerFalse);
}

QCoro::Task<bool> LocalTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) {
  // The batch never holds Alt.
  (void)alt;
  // The desktop program presses at most kHostKeyBatchLimit keys per call
  // and answers true for the rest too: a longer batch goes in several
  // calls, so that every key is pressed. One that failed stops the batch.
  for (int pressed = 0; pressed < count;) {
    // A count of twice the limit plus 3 goes out as two full chunks and one of 3.
    const int chunk = std::min(count - pressed, kHostKeyBatchLimit);
    ChannelMap arguments{{"vkCode", wireInt(vkCode)},
                         {"ctrl", ChannelValue(ctrl)},
                         {"shift", ChannelValue(shift)},
                         {"alt", ChannelValue(false)},
                         {"count", wireInt(chunk)}};
    // Calls the channel directly because call would turn a missing handler into the general
    // ChannelCallError, while the batch has to tell that case apart.
    const std::optional<MethodResult> reply =
        co_await ui_automation_("simulateKeyPressBatch", ChannelValue(std::move(arguments)));
    if (!reply) throw ChannelCallError("No answer to simulateKeyPressBatch on " + std::string(kChannel));
    if (reply->isNotImplemented()) {
      // Thrown only while no key has gone out, so whoever catches it can press the keys singly
      // without doubling any. Once a chunk has been pressed, the answer is false instead.
      if (pressed == 0) throw KeyBatchUnsupported("No handler for simulateKeyPressBatch on " + std::string(kChannel));
      co_return false;
    }
    const MethodResult& result = *reply;
    if (result.isError()) {
      passUpIfAsked(result, OnPlatformError::answerFalse);
      co_return false;
    }
    const bool* value = result.value().get<bool>();
    // Keys of earlier chunks stay pressed; false means that the batch was not completed, not that
    // nothing happened.
    if (value == nullptr || !*value) co_return false;
    pressed += chunk;
  }
  co_return true;
}

QCoro::Task<bool> LocalTextDatasource::setTabInterceptActive(bool active) {
  co_return co_await callForBool("setTabInterceptActive", activeArgument(active), OnPlatformError::answerFalse);
}

void LocalTextDatasource::setTabNavigationHandler(NavigationHandler handler) {
  // Read before the move, since a moved-from std::function is in an unspecified state. An empty
  // handler thus announces that navigation is no longer handled.
  const bool active = static_cast<bool>(handler);
  // Stored before the announcement below, so the handler is in place once the desktop program
  // learns of it.
  navigationHandler_ = std::move(handler);
  // Sent without waiting: a QCoro task starts when it is called, and dropping the task object does
  // not cancel it. The answer is not used.
  [[maybe_unused]] auto sent = callForBool("setTabNavigationReady", activeArgument(active), OnPlatformError::answerFalse);
}

QCoro::Task<bool> LocalTextDatasource::setMacroMode(bool active) {
  co_return co_await callForBool("setMacroMode", activeArgument(active), OnPlatformError::answerFalse);
}

// Makes no channel call; false tells the caller that no navigation took place.
QCoro::Task<bool> LocalTextDatasource::tabNavigate(bool forward) {
  (void)forward;
  co_return false;
}

QCoro::Task<std::optional<FocusedTextInfo>> LocalTextDatasource::readTextInfo(TextInfoQuery query) {
  // Stays a null value unless both sizes are known, in which case the map below replaces it.
  ChannelValue arguments;
  // Without both window sizes the desktop program reads the field its own
  // way: no arguments at all.
  if (query.windowBeforeChars && query.windowAfterChars) {
    ChannelMap map{{"windowBeforeChars", wireInt(*query.windowBeforeChars)},
                   {"windowAfterChars", wireInt(*query.windowAfterChars)}};
    // Sent only when true; its absence stands for false.
    if (query.preferLocalWindow) map.set(ChannelValue("preferLocalWindow"), ChannelValue(true));
    setIfGiven(map, "targetStart", query.targetStart);
    setIfGiven(map, "targetEnd", query.targetEnd);
    // The anchor text is of use here only with its place, so the two are sent together or not at
    // all. An empty text counts as none.
    if (query.anchorText && !query.anchorText->empty() && query.anchorLedgerStart) {
      map.set(ChannelValue("anchorText"), wireText(*query.anchorText));
      map.set(ChannelValue("anchorLedgerStart"), wireInt(*query.anchorLedgerStart));
    }
    arguments = ChannelValue(std::move(map));
  }
  // A read that found no field because the accessibility bus is gone fails:
  // a desktop with nothing focused would hide that the channel is down.
  const std::optional<ChannelMap> reply =
      co_await callForMap("getFocusedTextInfo", std::move(arguments), OnPlatformError::passUpUnreachable);
  // Errors other than an unreachable bus, and replies that are not a map, end here as "no field".
  if (!reply) co_return std::nullopt;
  co_return focusedTextInfoFromMap(*reply);
}

QCoro::Task<std::optional<FocusedTextInfo>> LocalTextDatasource::getFocusedTextInfo(
    std::optional<std::int64_t> windowBeforeChars, std::optional<std::int64_t> windowAfterChars,
    bool preferLocalWindow) {
  // Named, not a temporary: g++ 12 destroys an aggregate temporary of a
  // co_await expression twice.
  TextInfoQuery query{.windowBeforeChars = windowBeforeChars,
                      .windowAfterChars = windowAfterChars,
                      .preferLocalWindow = preferLocalWindow};
  co_return co_await readTextInfo(std::move(query));
}

QCoro::Task<bool> LocalTextDatasource::setSelection(std::int64_t start, std::int64_t end,
                                                    std::optional<Text> expectedText) {
  ChannelMap arguments{{"start", wireInt(start)}, {"end", wireInt(end)}};
  // An expected text that is given but empty is still sent, which differs from not asking for the
  // check.
  if (expectedText) arguments.set(ChannelValue("expectedText"), wireText(*expectedText));
  // Every platform error is thrown here, so false means that the desktop program itself answered
  // no.
  co_return co_await callForBool("setSelection", ChannelValue(std::move(arguments)), OnPlatformError::passUp);
}

QCoro::Task<SelectionByTextResult> LocalTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  ChannelMap arguments{{"text", wireText(query.text)}, {"start", wireInt(query.start)}};
  setIfGiven(arguments, "windowBefore", query.windowBefore);
  setIfGiven(arguments, "windowAfter", query.windowAfter);
  // Unlike in readTextInfo, the anchor text and its ledger start are sent independently: either
  // may go without the other.
  if (query.anchorText && !query.anchorText->empty()) {
    arguments.set(ChannelValue("anchorText"), wireText(*query.anchorText));
  }
  setIfGiven(arguments, "anchorLedgerStart", query.anchorLedgerStart);
  setIfGiven(arguments, "targetStart", query.targetStart);
  setIfGiven(arguments, "targetEnd", query.targetEnd);
  const MethodResult result = co_await call("setSelectionByText", ChannelValue(std::move(arguments)));
  if (result.isError()) {
    ChannelPlatformError error = platformError(result);
    // An error that leaves the outcome of the write open is thrown; the others become an ordinary
    // failed result, so callers need not catch them.
    if (isUnconfirmedTextWrite(std::make_exception_ptr(error))) throw error;
    co_return platformErrorSelectionResult();
  }
  co_return selectionByTextResultFromReply(result.value());
}

QCoro::Task<std::optional<FocusedTextInfo>> LocalTextDatasource::selectNearestPlaceholder(bool forward, int maxPasses,
                                                                                          int windowAfterChars,
                                                                                          int windowBeforeChars) {
  // The map names its entries, so the order of the two int parameters, after before before,
  // matters only in the signature.
  ChannelMap arguments{{"forward", ChannelValue(forward)},
                       {"windowBeforeChars", wireInt(windowBeforeChars)},
                       {"windowAfterChars", wireInt(windowAfterChars)},
                       {"maxPasses", wireInt(maxPasses)}};
  const std::optional<ChannelMap> reply =
      co_await callForMap("selectNearestPlaceholder", ChannelValue(std::move(arguments)));
  if (!reply) co_return std::nullopt;
  co_return focusedTextInfoFromMap(*reply);
}

QCoro::Task<std::optional<FocusedSelectionInfo>> LocalTextDatasource::getFocusedSelectionInfo() {
  const std::optional<ChannelMap> reply = co_await callForMap("getFocusedSelectionInfo", ChannelValue());
  if (!reply) co_return std::nullopt;
  co_return focusedSelectionInfoFromMap(*reply);
}

QCoro::Task<bool> LocalTextDatasource::replaceSelection(Text text) {
  // An unconfirmed write is thrown instead of answering false: the text may already be in the
  // field, and a caller that took false for "not written" could insert it twice. The other
  // text-writing calls below use the same rule.
  co_return co_await callForBool("replaceSelection", textArgument(text), OnPlatformError::passUpUnconfirmed);
}

QCoro::Task<std::optional<FocusedTextRead>> LocalTextDatasource::readFocusedSnapshot(FocusedTextReadRequest request) {
  switch (request->kind) {
    case FocusedTextReadKind::selectionOnly: {
      // Reads the selection only to learn what the field can do; the answer carries the capability
      // and no text.
      const std::optional<FocusedSelectionInfo> selection = co_await getFocusedSelectionInfo();
      if (!selection) co_return std::nullopt;
      co_return FocusedTextRead({.capability = capabilityOf(*selection)});
    }
    case FocusedTextReadKind::caretWindow: {
      // Missing sizes become 0, so readTextInfo always has both and sends its argument map instead
      // of the bare call. These are also the sizes reported back as used.
      const std::int64_t before = request->windowBeforeChars.value_or(0);
      const std::int64_t after = request->windowAfterChars.value_or(0);
      TextInfoQuery query{
          .windowBeforeChars = before, .windowAfterChars = after, .preferLocalWindow = request->preferLocalWindow};
      std::optional<FocusedTextInfo> info = co_await readTextInfo(std::move(query));
      if (!info) co_return std::nullopt;
      // Worked out first because the initializer below moves `info` away before it reaches the
      // capability.
      const FocusedTextCapabilityMode capability = capabilityOf(*info);
      co_return FocusedTextRead({.info = std::move(info),
                                 .capability = capability,
                                 .windowBeforeUsed = before,
                                 .windowAfterUsed = after});
    }
    case FocusedTextReadKind::targetWindow:
      co_return co_await readTargetWindow(std::move(request));
  }
  co_return std::nullopt;
}

// Reads a window round the target and doubles it until the slice covers the target, the reply is
// not windowed, or the maximum is reached.
QCoro::Task<std::optional<FocusedTextRead>> LocalTextDatasource::readTargetWindow(FocusedTextReadRequest request) {
  // Offsets and sizes from callers are clamped before any arithmetic: a
  // negative size or a far-off offset must not wrap round.
  const std::int64_t start = std::clamp<std::int64_t>(request->targetStart.value_or(0), 0,
                                                      std::numeric_limits<std::int32_t>::max());
  const std::int64_t end = std::clamp<std::int64_t>(request->targetEnd.value_or(start), 0,
                                                    std::numeric_limits<std::int32_t>::max());
  const std::int64_t maxWindow = std::clamp<std::int64_t>(request->maxWindowChars, 0, kLongestSpan);
  const std::int64_t minWindow = std::clamp<std::int64_t>(request->minWindowChars, 0, kLongestSpan);
  const std::int64_t context = std::clamp<std::int64_t>(request->contextChars, 0, kLongestSpan);
  // An end before the start gives a span of 0, so reversed offsets are read like a caret.
  const std::int64_t span = std::clamp<std::int64_t>(end - start, 0, kLongestSpan);

  // With a maximum of 4000, a minimum of 500, context 200 and target 1000 to 1100, the span is 100
  // and the first total is max(500, 300) = 500.
  std::int64_t total = std::min(maxWindow, std::max(minWindow, context + span));
  bool widened = false;
  while (true) {
    // The total includes the span, so only the rest is shared out: 500 - 100 leaves 400, 200 on
    // each side. A span larger than the total leaves 0 rather than a negative size.
    const std::int64_t room = std::clamp<std::int64_t>(total - span, 0, maxWindow);
    const std::int64_t before = room / 2;
    // Takes the remainder, so an odd room loses nothing: 401 becomes 200 before and 201 after.
    const std::int64_t after = room - before;
    TextInfoQuery query{.windowBeforeChars = before,
                        .windowAfterChars = after,
                        .preferLocalWindow = false,
                        .targetStart = start,
                        .targetEnd = end,
                        .anchorText = request->anchorText,
                        .anchorLedgerStart = request->anchorLedgerStart};
    std::optional<FocusedTextInfo> info = co_await readTextInfo(std::move(query));
    if (!info) co_return std::nullopt;
    const std::int64_t slice = (*info)->textSliceStartOffset;
    const auto length = static_cast<std::int64_t>((*info)->text.size());
    // The slice has to hold the whole target: one that starts at 900 with 300 code points reaches
    // 1200 and covers 1000 to 1100, while one of 150 stops at 1050 and does not.
    const bool covers = slice <= start && slice + length >= end;
    std::int64_t next = total;
    // From 500 the totals run 1000, 2000, 4000. The lower bound total + 1 makes even a total of 0
    // grow, and the test against maxWindow keeps that bound within the upper one, as std::clamp
    // requires. The sizes were capped above, so doubling cannot overflow.
    if ((*info)->windowed && !covers && total < maxWindow) next = std::clamp<std::int64_t>(2 * total, total + 1, maxWindow);
    // An unchanged total means that no wider read is due. The last reply is returned even if it
    // still misses part of the target, so callers have to check its slice.
    if (next == total) {
      const FocusedTextCapabilityMode capability = capabilityOf(*info);
      co_return FocusedTextRead({.info = std::move(info),
                                 .capability = capability,
                                 .widened = widened,
                                 .windowBeforeUsed = before,
                                 .windowAfterUsed = after});
    }
    total = next;
    // Tells the caller that the first window was not enough, whether or not the wider one covered
    // the target.
    widened = true;
  }
}

QCoro::Task<bool> LocalTextDatasource::moveCaretTo(std::int64_t position) {
  // Built before the call: g++ 12 miscompiles a braced map inside a
  // co_await expression.
  ChannelMap arguments{{"position", wireInt(position)}};
  co_return co_await callForBool("moveCaretTo", ChannelValue(std::move(arguments)), OnPlatformError::answerFalse);
}

QCoro::Task<bool> LocalTextDatasource::collapseSelectionToEnd() {
  // Sends no arguments. A platform error and a refusal both come back as false here, as for the
  // caret move above.
  co_return co_await callForBool("collapseSelectionToEnd", ChannelValue(), OnPlatformError::answerFalse);
}

QCoro::Task<bool> LocalTextDatasource::applyShortPunctuationKeys(Text text) {
  co_return co_await callForBool("applyShortPunctuationKeys", textArgument(text),
                                 OnPlatformError::passUpUnconfirmed);
}

QCoro::Task<bool> LocalTextDatasource::saveFocusedWindow() {
  co_return co_await callForBool("saveFocusedWindow", ChannelValue(), OnPlatformError::answerFalse);
}

QCoro::Task<bool> LocalTextDatasource::restoreFocusedWindow() {
  co_return co_await callForBool("restoreFocusedWindow", ChannelValue(), OnPlatformError::answerFalse);
}

QCoro::Task<bool> LocalTextDatasource::insertText(Text text) {
  co_return co_await callForBool("insertText", textArgument(text), OnPlatformError::passUpUnconfirmed);
}

QCoro::Task<bool> LocalTextDatasource::setDareduzivMode(bool active, bool alt, bool ctrl, bool shift,
                                                        std::optional<int> vkCode) {
  ChannelMap arguments{{"active", ChannelValue(active)}};
  // Without a key the entry is left out, while the three modifiers are sent in any case.
  if (vkCode) arguments.set(ChannelValue("vkCode"), wireInt(*vkCode));
  arguments.set(ChannelValue("ctrl"), ChannelValue(ctrl));
  arguments.set(ChannelValue("shift"), ChannelValue(shift));
  arguments.set(ChannelValue("alt"), ChannelValue(alt));
  co_return co_await callForBool("setDareduzivMode", ChannelValue(std::move(arguments)),
                                 OnPlatformError::answerFalse);
}

QCoro::Task<std::optional<FormatAttributes>> LocalTextDatasource::getSelectionFormatAttributes() {
  // Names no error rule and so takes the default from callForMap's declaration; nullopt then means
  // that no attributes could be read.
  const std::optional<ChannelMap> reply = co_await callForMap("getSelectionFormatAttributes", ChannelValue());
  if (!reply) co_return std::nullopt;
  co_return formatAttributesFromMap(*reply);
}

QCoro::Task<bool> LocalTextDatasource::sendKeys(Text text) {
  co_return co_await callForBool("sendKeys", textArgument(text), OnPlatformError::passUpUnconfirmed);
}

}  // namespace app
