/*
 * Forwards each text operation to one of two targets and hands the answer back. A method asks
 * routed() once, starts the chosen target's call and then awaits the task it got, so a routing
 * change during the wait does not move an operation already under way. QCoro's Task starts
 * eagerly, so the choice falls at the call itself, not when the caller awaits. Nothing is retried
 * or caught here: a false, an empty optional or an exception reaches the caller as the target gave
 * it.
 */
#include "app/injection/datasources/citrix_text_datasource.h"

#include <utility>

namespace app {

QCoro::Task<bool> CitrixTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  // The reference from routed() is needed only to start the call; the task then lives in this
  // coroutine's frame until it finishes.
  QCoro::Task<bool> forwarded = routed().simulateKeyPress(vkCode, alt, ctrl, shift);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) {
  QCoro::Task<bool> forwarded = routed().simulateKeyPressBatch(vkCode, count, alt, ctrl, shift);
  // A KeyBatchUnsupported thrown by the target passes through this await, so the caller still
  // learns that nothing was pressed.
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setTabInterceptActive(bool active) {
  // The switch reaches only the target routed at this moment; the other one is not told.
  QCoro::Task<bool> forwarded = routed().setTabInterceptActive(active);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setMacroMode(bool active) {
  QCoro::Task<bool> forwarded = routed().setMacroMode(active);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::tabNavigate(bool forward) {
  QCoro::Task<bool> forwarded = routed().tabNavigate(forward);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedTextInfo>> CitrixTextDatasource::getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars, std::optional<std::int64_t> windowAfterChars, bool preferLocalWindow) {
  // An empty answer is final: the other target is not tried as a fallback.
  QCoro::Task<std::optional<FocusedTextInfo>> forwarded = routed().getFocusedTextInfo(windowBeforeChars, windowAfterChars, preferLocalWindow);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) {
  QCoro::Task<bool> forwarded = routed().setSelection(start, end, std::move(expectedText));
  co_return co_await std::move(forwarded);
}

QCoro::Task<SelectionByTextResult> CitrixTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  QCoro::Task<SelectionByTextResult> forwarded = routed().setSelectionByText(std::move(query));
  co_return co_await std::move(forwarded);
}

// The after count stands ahead of the before count, the reverse of getFocusedTextInfo. Both are
// plain ints, so a swap would compile unnoticed.
QCoro::Task<std::optional<FocusedTextInfo>> CitrixTextDatasource::selectNearestPlaceholder(bool forward, int maxPasses, int windowAfterChars, int windowBeforeChars) {
  QCoro::Task<std::optional<FocusedTextInfo>> forwarded = routed().selectNearestPlaceholder(forward, maxPasses, windowAfterChars, windowBeforeChars);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedSelectionInfo>> CitrixTextDatasource::getFocusedSelectionInfo() {
  QCoro::Task<std::optional<FocusedSelectionInfo>> forwarded = routed().getFocusedSelectionInfo();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::replaceSelection(Text text) {
  QCoro::Task<bool> forwarded = routed().replaceSelection(std::move(text));
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedTextRead>> CitrixTextDatasource::readFocusedSnapshot(FocusedTextReadRequest request) {
  QCoro::Task<std::optional<FocusedTextRead>> forwarded = routed().readFocusedSnapshot(std::move(request));
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::moveCaretTo(std::int64_t position) {
  QCoro::Task<bool> forwarded = routed().moveCaretTo(position);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::collapseSelectionToEnd() {
  QCoro::Task<bool> forwarded = routed().collapseSelectionToEnd();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::applyShortPunctuationKeys(Text text) {
  QCoro::Task<bool> forwarded = routed().applyShortPunctuationKeys(std::move(text));
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::saveFocusedWindow() {
  // Saving and restoring ask for the route separately, so the two reach the same target only while
  // the routing stays unchanged between them.
  QCoro::Task<bool> forwarded = routed().saveFocusedWindow();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::restoreFocusedWindow() {
  QCoro::Task<bool> forwarded = routed().restoreFocusedWindow();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::insertText(Text text) {
  QCoro::Task<bool> forwarded = routed().insertText(std::move(text));
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) {
  // vkCode stays optional on the way: no key is passed on as no key, not as key 0.
  QCoro::Task<bool> forwarded = routed().setDareduzivMode(active, alt, ctrl, shift, vkCode);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FormatAttributes>> CitrixTextDatasource::getSelectionFormatAttributes() {
  QCoro::Task<std::optional<FormatAttributes>> forwarded = routed().getSelectionFormatAttributes();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::sendKeys(Text text) {
  // The text is not split or translated here; turning it into keys is left to the routed target.
  QCoro::Task<bool> forwarded = routed().sendKeys(std::move(text));
  co_return co_await std::move(forwarded);
}

}  // namespace app
