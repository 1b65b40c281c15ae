/*
 * Sends each text operation either to the in-app editor or to the local datasource. Most methods
 * ask targetsInAppField first and return the editor's answer as it is: a refusal there is not
 * tried again on the desktop. Window calls, Tab navigation and foreground sampling skip that
 * question and go to local(), which is resolved per call. The two switches whose "off" must reach
 * the receiver of their "on" go through armed_ instead.
 */
#include "app/injection/datasources/local_target_datasource.h"

#include <utility>

namespace app {

// The tests run in this order because calling an empty std::function throws and editor_ may be
// null. The setting is asked before the focus, so with in-app dictation off the editor is not
// consulted.
bool LocalTargetDatasource::targetsInAppField() const {
  return enabled_ && enabled_() && editor_ != nullptr && editor_->hasFocusedField();
}

QCoro::Task<bool> LocalTargetDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  if (targetsInAppField()) co_return co_await editor_->simulateKeyPress(vkCode, alt, ctrl, shift);
  co_return co_await local()->simulateKeyPress(vkCode, alt, ctrl, shift);
}

QCoro::Task<bool> LocalTargetDatasource::simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl,
                                                                  bool shift) {
  // The module's own fields never hold alt through a batch.
  if (targetsInAppField()) co_return co_await editor_->simulateKeyPressBatch(vkCode, count, ctrl, shift);
  co_return co_await local()->simulateKeyPressBatch(vkCode, count, alt, ctrl, shift);
}

// Does not ask for in-app focus: focus may move between "on" and "off", and the pair has to stay
// with one receiver.
QCoro::Task<bool> LocalTargetDatasource::setTabInterceptActive(bool active) {
  QCoro::Task<bool> routed = armed_.setTabInterceptActive(active);
  co_return co_await std::move(routed);
}

QCoro::Task<bool> LocalTargetDatasource::setMacroMode(bool active) {
  QCoro::Task<bool> routed = armed_.setMacroMode(active);
  co_return co_await std::move(routed);
}

QCoro::Task<bool> LocalTargetDatasource::tabNavigate(bool forward) {
  co_return co_await local()->tabNavigate(forward);
}

QCoro::Task<std::optional<FocusedTextInfo>> LocalTargetDatasource::getFocusedTextInfo(
    std::optional<std::int64_t> windowBeforeChars, std::optional<std::int64_t> windowAfterChars,
    bool preferLocalWindow) {
  // The in-app read takes its text straight from the field, so preferLocalWindow has no use there
  // and is dropped.
  if (targetsInAppField()) co_return editor_->getFocusedTextInfo(windowBeforeChars, windowAfterChars);
  co_return co_await local()->getFocusedTextInfo(windowBeforeChars, windowAfterChars, preferLocalWindow);
}

QCoro::Task<bool> LocalTargetDatasource::setSelection(std::int64_t start, std::int64_t end,
                                                         std::optional<Text> expectedText) {
  // The expected text is only read on this path; the move below happens solely when the call goes
  // to the local side.
  if (targetsInAppField()) co_return editor_->setSelection(start, end, expectedText);
  co_return co_await local()->setSelection(start, end, std::move(expectedText));
}

QCoro::Task<SelectionByTextResult> LocalTargetDatasource::setSelectionByText(SelectionByTextQuery query) {
  if (targetsInAppField()) co_return editor_->setSelectionByText(query);
  co_return co_await local()->setSelectionByText(std::move(query));
}

QCoro::Task<std::optional<FocusedTextInfo>> LocalTargetDatasource::selectNearestPlaceholder(
    bool forward, int maxPasses, int windowAfterChars, int windowBeforeChars) {
  // The module's own fields have no native placeholder selection.
  if (targetsInAppField()) co_return std::nullopt;
  // The size after comes ahead of the size before in this signature. Both are plain ints, so a
  // swap would compile unnoticed.
  co_return co_await local()->selectNearestPlaceholder(forward, maxPasses, windowAfterChars, windowBeforeChars);
}

QCoro::Task<std::optional<FocusedSelectionInfo>> LocalTargetDatasource::getFocusedSelectionInfo() {
  if (targetsInAppField()) co_return editor_->getFocusedSelectionInfo();
  co_return co_await local()->getFocusedSelectionInfo();
}

QCoro::Task<bool> LocalTargetDatasource::replaceSelection(Text text) {
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local()->replaceSelection(std::move(text));
}

QCoro::Task<std::optional<FocusedTextRead>> LocalTargetDatasource::readFocusedSnapshot(
    FocusedTextReadRequest request) {
  // This answer is ready without waiting, whereas the local one may take several reads over the
  // channel.
  if (targetsInAppField()) co_return editor_->readFocusedSnapshot(request);
  co_return co_await local()->readFocusedSnapshot(std::move(request));
}

QCoro::Task<bool> LocalTargetDatasource::moveCaretTo(std::int64_t position) {
  if (targetsInAppField()) co_return editor_->moveCaretTo(position);
  co_return co_await local()->moveCaretTo(position);
}

QCoro::Task<bool> LocalTargetDatasource::collapseSelectionToEnd() {
  if (targetsInAppField()) co_return editor_->collapseSelectionToEnd();
  co_return co_await local()->collapseSelectionToEnd();
}

QCoro::Task<bool> LocalTargetDatasource::applyShortPunctuationKeys(Text text) {
  // The module's own field takes the marks as text: no keystrokes.
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local()->applyShortPunctuationKeys(std::move(text));
}

// Saving and restoring concern the desktop's focused window, so both go to the local side even
// while an in-app field has focus.
QCoro::Task<bool> LocalTargetDatasource::saveFocusedWindow() { co_return co_await local()->saveFocusedWindow(); }

QCoro::Task<bool> LocalTargetDatasource::restoreFocusedWindow() {
  co_return co_await local()->restoreFocusedWindow();
}

// In an in-app field insertText, sendKeys and replaceSelection are the same edit: the text goes in
// at the selection and replaces it.
QCoro::Task<bool> LocalTargetDatasource::insertText(Text text) {
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local()->insertText(std::move(text));
}

QCoro::Task<bool> LocalTargetDatasource::setDareduzivMode(bool active, bool alt, bool ctrl, bool shift,
                                                             std::optional<int> vkCode) {
  // Goes to the local datasource of the moment; unlike the two switches above, it is not
  // remembered by armed_.
  co_return co_await local()->setDareduzivMode(active, alt, ctrl, shift, vkCode);
}

QCoro::Task<std::optional<FormatAttributes>> LocalTargetDatasource::getSelectionFormatAttributes() {
  if (targetsInAppField()) {
    // Fixed values, given without reading the field: normal weight, no italics, no underline. The
    // integers are wrapped as 32-bit channel values.
    co_return FormatAttributes{{"fontWeight", uiruntime::ChannelValue(std::int32_t{400})},
                               {"isItalic", uiruntime::ChannelValue(false)},
                               {"underlineStyle", uiruntime::ChannelValue(std::int32_t{0})}};
  }
  co_return co_await local()->getSelectionFormatAttributes();
}

// The text is inserted literally in an in-app field; nothing in it is read as a key name or
// shortcut.
QCoro::Task<bool> LocalTargetDatasource::sendKeys(Text text) {
  if (targetsInAppField()) co_return editor_->replaceSelection(text);
  co_return co_await local()->sendKeys(std::move(text));
}

QCoro::Task<> LocalTargetDatasource::startForegroundAppPolling() {
  co_await local()->startForegroundAppPolling();
}

// The samples come from whichever datasource local() names now, which is asked separately from the
// call that started the polling.
QCoro::Task<std::map<std::string, std::int64_t>> LocalTargetDatasource::collectForegroundAppSamples() {
  co_return co_await local()->collectForegroundAppSamples();
}

}  // namespace app
