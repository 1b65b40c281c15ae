#include "app/injection/orchestrator/text_automation_adapters.h"

#include <utility>

namespace app {

QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> TextAutomationVoiceField::getFocusedTextInfo() {
  co_return co_await automation_.getFocusedTextInfo()();
}

QCoro::Task<Outcome<Unit>> TextAutomationVoiceField::insertText(Text text) {
  co_return co_await automation_.insertText(std::move(text))();
}

QCoro::Task<Outcome<Unit>> TextAutomationVoiceField::moveCaretTo(std::int64_t position) {
  co_return co_await automation_.moveCaretTo(position)();
}

QCoro::Task<Outcome<Unit>> TextAutomationVoiceField::setSelection(std::int64_t start, std::int64_t end,
                                                                  std::optional<Text> expectedText) {
  co_return co_await automation_.setSelection(start, end, std::move(expectedText))();
}

QCoro::Task<Outcome<Unit>> TextAutomationVoiceField::replaceSelection(Text text) {
  co_return co_await automation_.replaceSelection(std::move(text))();
}

QCoro::Task<Outcome<Unit>> TextAutomationVoiceField::simulateKeyPress(int vkCode) {
  const TextTask<Unit> task = automation_.simulateKeyPress(vkCode);
  co_return co_await task();
}

QCoro::Task<std::optional<FocusedTextInfo>> TextAutomationFieldSeam::getFocusedTextInfo(
    std::optional<std::int64_t> windowBefore, std::optional<std::int64_t> windowAfter) {
  const Outcome<std::optional<FocusedTextInfo>> read =
      co_await automation_.getFocusedTextInfo({.windowBeforeChars = windowBefore, .windowAfterChars = windowAfter})();
  if (!read.ok()) co_return std::nullopt;
  co_return read.value();
}

QCoro::Task<Outcome<Unit>> TextAutomationFieldSeam::insertText(Text text) {
  co_return co_await automation_.insertText(std::move(text))();
}

QCoro::Task<Outcome<Unit>> TextAutomationFieldSeam::moveCaretTo(std::int64_t offset) {
  co_return co_await automation_.moveCaretTo(offset)();
}

QCoro::Task<Outcome<Unit>> TextAutomationFieldSeam::simulateKeyPress(int virtualKey, bool ctrl, bool shift, bool alt) {
  co_return co_await automation_.simulateKeyPress(virtualKey, {.ctrl = ctrl, .shift = shift, .alt = alt})();
}

QCoro::Task<Outcome<Unit>> TextAutomationFieldSeam::simulateKeyPressBatch(int virtualKey, int count, bool shift,
                                                                          bool ctrl) {
  co_return co_await automation_.simulateKeyPressBatch(virtualKey, count, shift, ctrl)();
}

QCoro::Task<> TextAutomationFieldSeam::startForegroundAppPolling() {
  const std::shared_ptr<TextDatasource> datasource = automation_.activeDatasource();
  co_await datasource->startForegroundAppPolling();
}

QCoro::Task<std::vector<std::pair<std::string, std::int64_t>>> TextAutomationFieldSeam::collectForegroundAppSamples() {
  const std::shared_ptr<TextDatasource> datasource = automation_.activeDatasource();
  const std::map<std::string, std::int64_t> samples = co_await datasource->collectForegroundAppSamples();
  co_return std::vector<std::pair<std::string, std::int64_t>>(samples.begin(), samples.end());
}

}  // namespace app
