/*
 * Sends a text operation either to the module's own focused field, through editor_, or to local_.
 * targetsInAppField() decides at the start of each call that has an in-app form, and the answer is
 * not kept, so two calls in a row may reach different targets. Most editor calls return their
 * value directly, while the key presses and the local_ calls are awaited. Tab interception, macro
 * mode, tab navigation, window save and restore and the dareduziv mode go to local_ without the
 * check.
 */
#include "app/injection/datasources/in_app_aware_text_datasource.h"

#include <utility>

namespace app {

bool InAppAwareTextDatasource::targetsInAppField() const {
  // The order matters: the empty function and the null editor are ruled out before either is used,
  // and the editor is not asked while the switch is off. If one condition fails, the call goes to
  // local_.
  return enabled_ && enabled_() && editor_ != nullptr && editor_->hasFocusedField();
}

QCoro::Task<bool> InAppAwareTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  // The check is made once, before the wait, so a focus change during the key press does not
  // redirect this call.
  if (targetsInAppField()) co_return co_await editor_->simulateKeyPress(vkCode, alt, ctrl, shift);
  co_return co_await local_->simulateKeyPress(vkCode, alt, ctrl, shift);
}

QCoro::Task<bool> InAppAwareTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl,
                                                                  bool shift) {
  // The module's own fields never hold alt through a batch.
  if (targetsInAppField()) co_return co_await editor_->simulateKeyPressBatch(vkCode, count, ctrl, shift);
  // Only this path passes alt on; with alt true and an in-app field focused, the editor receives
  // just ctrl and shift.
  co_return co_await local_->simulateKeyPressBatch(vkCode, count, alt, ctrl, shift);
}

QCoro::Task<bool> InAppAwareTextDatasource::setTabInterceptActive(bool active) {
  // Set on local_ even while an in-app field has the focus, so the state does not depend on where
  // the focus was when it changed.
  co_return co_await local_->setTabInterceptActive(active);
}

QCoro::Task<bool> InAppAwareTextDatasource::setMacroMode(bool active) {
  co_return co_await local_->setMacroMode(active);
}

QCoro::Task<bool> InAppAwareTextDatasource::tabNavigate(bool forward) {
  co_return co_await local_->tabNavigate(forward);
}

QCoro::Task<std::optional<FocusedTextInfo>> InAppAwareTextDatasource::getFocusedTextInfo(
    std::optional<std::int64_t> windowBeforeChars, std::optional<std::int64_t> windowAfterChars,
    bool preferLocalWindow) {
  // preferLocalWindow has no part in the in-app read; the editor gets only the two window sizes.
  if (targetsInAppField()) co_return editor_->getFocusedTextInfo(windowBeforeChars, windowAfterChars);
  co_return co_await local_->getFocusedTextInfo(windowBeforeChars, windowAfterChars, preferLocalWindow);
}

QCoro::Task<bool> InAppAwareTextDatasource::setSelection(std::int64_t start, std::int64_t end,
                                                         std::optional<Text> expectedText) {
  // The editor answers at once, so this branch finishes without suspending. expectedText is moved
  // only on the other path, where it is handed over for good.
  if (targetsInAppField()) co_return editor_->setSelection(start, end, expectedText);
  co_return co_await local_->setSelection(start, end, std::move(expectedText));
}

QCoro::Task<SelectionByTextResult> InAppAwareTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  if (targetsInAppField()) co_return editor_->setSelectionByText(query);
  co_return co_await local_->setSelectionByText(std::move(query));
}

QCoro::Task<std::optional<FocusedTextInfo>> InAppAwareTextDatasource::selectNearestPlaceholder(
    bool forward, int maxPasses, int windowAfterChars, int windowBeforeChars) {
  // The module's own fields have no native placeholder selection.
  if (targetsInAppField()) co_return std::nullopt;
  co_return co_await local_->selectNearestPlaceholder(forward, maxPasses, windowAfterChars, windowBeforeChars);
}

QCoro::Task<std::optional<FocusedSelectionInfo>> InAppAwareTextDatasource::getFocusedSelectionInfo() {
  if (targetsInAppField()) co_return editor_->getFocusedSelectionInfo();
  co_return co_await local_->getFocusedSelectionInfo();
}

QCoro::Task<bool> InAppAwareTextDatasource::replaceSelection(Text text) {
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local_->replaceSelection(std::move(text));
}

QCoro::Task<std::optional<FocusedTextRead>> InAppAwareTextDatasource::readFocusedSnapshot(
    FocusedTextReadRequest request) {
  if (targetsInAppField()) co_return editor_->readFocusedSnapshot(request);
  co_return co_await local_->readFocusedSnapshot(std::move(request));
}

QCoro::Task<bool> InAppAwareTextDatasource::moveCaretTo(std::int64_t position) {
  if (targetsInAppField()) co_return editor_->moveCaretTo(position);
  co_return co_await local_->moveCaretTo(position);
}

QCoro::Task<bool> InAppAwareTextDatasource::collapseSelectionToEnd() {
  if (targetsInAppField()) co_return editor_->collapseSelectionToEnd();
  co_return co_await local_->collapseSelectionToEnd();
}

QCoro::Task<bool> InAppAwareTextDatasource::applyShortPunctuationKeys(Text text) {
  // The module's own field takes the marks as text: no keystrokes.
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local_->applyShortPunctuationKeys(std::move(text));
}

// Saving and restoring both skip the in-app check, so the pair stays with local_ even if an in-app
// field gains or loses the focus in between.
QCoro::Task<bool> InAppAwareTextDatasource::saveFocusedWindow() { co_return co_await local_->saveFocusedWindow(); }

QCoro::Task<bool> InAppAwareTextDatasource::restoreFocusedWindow() {
  co_return co_await local_->restoreFocusedWindow();
}

QCoro::Task<bool> InAppAwareTextDatasource::insertText(Text text) {
  // In an in-app field, inserting, short punctuation and sendKeys all end in replaceSelection, so
  // a change to that editor call affects all three.
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local_->insertText(std::move(text));
}

QCoro::Task<bool> InAppAwareTextDatasource::setDareduzivMode(bool active, bool alt, bool ctrl, bool shift,
                                                             std::optional<int> vkCode) {
  co_return co_await local_->setDareduzivMode(active, alt, ctrl, shift, vkCode);
}

QCoro::Task<std::optional<FormatAttributes>> InAppAwareTextDatasource::getSelectionFormatAttributes() {
  if (targetsInAppField()) {
    // Fixed values, not read from the field: each in-app field reports the same weight, no italics
    // and the same underline value, whatever it shows.
    co_return FormatAttributes{{"fontWeight", uiruntime::ChannelValue(std::int32_t{400})},
                               {"isItalic", uiruntime::ChannelValue(false)},
                               {"underlineStyle", uiruntime::ChannelValue(std::int32_t{0})}};
  }
  co_return co_await local_->getSelectionFormatAttributes();
}

QCoro::Task<bool> InAppAwareTextDatasource::sendKeys(Text text) {
  // No key is pressed for an in-app field: the editor gets the string as replacement text, while
  // local_ handles it through its own sendKeys.
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local_->sendKeys(std::move(text));
}

}  // namespace app
