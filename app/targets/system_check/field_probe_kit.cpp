#include "app/targets/system_check/field_probe_kit.h"

#include "app/injection/automation/text_automation.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/voice/text_deletion.h"
#include "app/injection/datasources/local_text_datasource.h"

namespace app {
namespace {

QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> infoOf(TextTask<std::optional<FocusedTextRead>> read) {
  const Outcome<std::optional<FocusedTextRead>> got = co_await read.run();
  if (!got.ok()) co_return got.failurePtr();
  if (!got.value() || !(*got.value())->info) co_return std::optional<FocusedTextInfo>();
  co_return (*got.value())->info;
}

}  // namespace

QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> AutomationFieldProbeKit::readCaretWindow(std::int64_t before,
                                                                                              std::int64_t after) {
  return infoOf(automation_.readFocusedSnapshot(caretWindowRequest(before, after, true)));
}

QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> AutomationFieldProbeKit::readRange(std::int64_t start,
                                                                                        std::int64_t end) {
  return infoOf(automation_.readFocusedSnapshot(targetWindowRequest(start, end)));
}

QCoro::Task<Outcome<Unit>> AutomationFieldProbeKit::insertText(Text text) {
  return automation_.insertText(std::move(text)).run();
}

QCoro::Task<Outcome<Unit>> AutomationFieldProbeKit::collapseSelectionToEnd() {
  return automation_.collapseSelectionToEnd().run();
}

QCoro::Task<Outcome<Unit>> AutomationFieldProbeKit::moveCaretTo(std::int64_t offset) {
  return automation_.moveCaretTo(offset).run();
}

QCoro::Task<Outcome<Unit>> AutomationFieldProbeKit::setSelection(std::int64_t start, std::int64_t end, Text expected) {
  return automation_.setSelection(start, end, std::move(expected)).run();
}

QCoro::Task<Outcome<Unit>> AutomationFieldProbeKit::replaceSelection(Text text) {
  return automation_.replaceSelection(std::move(text)).run();
}

QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> AutomationFieldProbeKit::selectNearestPlaceholder(int before,
                                                                                                       int after) {
  return automation_.selectNearestPlaceholder(true, after, before, 1).run();
}

QCoro::Task<Outcome<Unit>> AutomationFieldProbeKit::deleteCharacters(std::int64_t count) {
  const Outcome<DeletedSpan> deleted = co_await deletion_.deleteCharacters(count);
  if (!deleted.ok()) co_return deleted.failurePtr();
  co_return Unit{};
}

QCoro::Task<std::optional<std::string>> AutomationFieldProbeKit::foregroundExecutable() {
  if (!foreground_) co_return std::nullopt;
  std::optional<std::string> exe;
  try {
    exe = co_await foreground_();
  } catch (...) {
    co_return std::nullopt;
  }
  if (!exe || exe->empty() || *exe == "unknown" || isOwnExecutable(*exe)) co_return std::nullopt;
  co_return exe;
}

TextAutomationMode AutomationFieldProbeKit::targetMode() { return mode_ ? mode_() : TextAutomationMode::local; }

}  // namespace app
