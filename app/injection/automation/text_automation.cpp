#include "app/injection/automation/text_automation.h"

#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_errors.h"
#include "app/store/enums/enum_table.h"
#include "base/failure.h"

namespace app {

namespace {

std::string flag(bool value) { return value ? "true" : "false"; }
std::string number(std::int64_t value) { return std::to_string(value); }
std::string chars(const Text& text) { return std::to_string(text.size()); }
std::string optionalNumber(const std::optional<std::int64_t>& value) { return value ? number(*value) : "0"; }

LogDetails withError(std::exception_ptr error) {
  LogDetails details;
  details.error = std::move(error);
  return details;
}

template <class T>
QCoro::Task<Outcome<T>> runTask(std::shared_ptr<const TextAutomation::Context> context,
                                std::function<QCoro::Task<T>(const TextAutomation::Context&)> body,
                                TextAutomation::Mapper mapper) {
  std::exception_ptr error;
  try {
    T value = co_await body(*context);
    co_return Outcome<T>(std::move(value));
  } catch (...) {
    error = std::current_exception();
  }
  co_return Outcome<T>(mapper(*context, error));
}

// Logs `label` at error level with the error; the failure is an unknown
// one, "<prefix>: <error's text>".
TextAutomation::Mapper unknownMapper(std::string label, std::string prefix) {
  return [label = std::move(label), prefix = std::move(prefix)](const TextAutomation::Context& context,
                                                                std::exception_ptr error) {
    context.logging->error(label, TextAutomation::kLogTag, withError(error));
    return makeFailure<UnknownFailure>(prefix + ": " + base::failure_message(error));
  };
}

// The same for a write: an unconfirmed write keeps its own failure.
TextAutomation::Mapper writeMapper(std::string label) {
  return [label = std::move(label)](const TextAutomation::Context& context, std::exception_ptr error) {
    context.logging->error(label, TextAutomation::kLogTag, withError(error));
    return mapTextWriteFailure(error, label);
  };
}

void requireTrue(bool reply, std::string_view falseReply) {
  if (!reply) throw TextOperationError(falseReply);
}

}  // namespace

std::shared_ptr<TextDatasource> TextAutomation::Context::activeDatasource() const {
  std::shared_ptr<TextDatasource> datasource = provider ? provider() : nullptr;
  if (datasource == nullptr) throw ChannelCallError("No text datasource");
  debug("Using datasource: " + std::string(datasource->typeName()));
  return datasource;
}

void TextAutomation::Context::debug(const std::string& line) const { logging->debug(line, kLogTag); }
void TextAutomation::Context::info(const std::string& line) const { logging->info(line, kLogTag); }

TextAutomation::TextAutomation(DatasourceProvider provider, LoggingService& logging)
    : context_(std::make_shared<const Context>(Context{std::move(provider), &logging})) {}

std::shared_ptr<TextDatasource> TextAutomation::activeDatasource() const { return context_->activeDatasource(); }

template <class T>
TextTask<T> TextAutomation::task(std::function<QCoro::Task<T>(const Context&)> body, Mapper mapper) const {
  return TextTask<T>([context = context_, body = std::move(body), mapper = std::move(mapper)] {
    return runTask<T>(context, body, mapper);
  });
}

TextTask<Unit> TextAutomation::simulateKeyPress(int vkCode, KeyModifiers modifiers) const {
  return task<Unit>(
      [vkCode, modifiers](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Simulating key: " + number(vkCode) + " (ctrl=" + flag(modifiers.ctrl) +
                ", shift=" + flag(modifiers.shift) + ", alt=" + flag(modifiers.alt) + ")");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->simulateKeyPress(vkCode, modifiers.alt, modifiers.ctrl, modifiers.shift),
                    "Simulate key press returned false");
        co_return Unit{};
      },
      unknownMapper("Failed to simulate key press", "Failed to simulate key press"));
}

TextTask<Unit> TextAutomation::simulateKeyPressBatch(int vkCode, int count, bool shift, bool ctrl) const {
  return task<Unit>(
      [vkCode, count, shift, ctrl](const Context& c) -> QCoro::Task<Unit> {
        if (count <= 0) co_return Unit{};
        c.debug("Simulating key batch: " + number(vkCode) + " ×" + number(count) + " (ctrl=" + flag(ctrl) +
                ", shift=" + flag(shift) + ", alt=false)");
        // One datasource for the whole batch: a target that changes between
        // two presses must not receive the rest of them.
        const auto datasource = c.activeDatasource();
        // A batch that failed may have pressed some of its keys: only one
        // that pressed none is pressed again one by one.
        try {
          requireTrue(co_await datasource->simulateKeyPressBatch(vkCode, count, false, ctrl, shift),
                      "Simulate key press batch returned false");
          co_return Unit{};
        } catch (const KeyBatchUnsupported&) {
        }
        c.debug("Key batch unsupported on this datasource; falling back to per-press loop (" + number(count) +
                " presses)");
        for (int step = 0; step < count; ++step) {
          const bool pressed = co_await datasource->simulateKeyPress(vkCode, false, ctrl, shift);
          if (!pressed) {
            throw TextOperationError("Per-press fallback failed at step " + number(step) + "/" + number(count) +
                                     " for vk=" + number(vkCode));
          }
        }
        co_return Unit{};
      },
      unknownMapper("Failed to simulate key press batch", "Failed to simulate key press batch"));
}

TextTask<Unit> TextAutomation::setTabInterceptActive(bool active) const {
  return task<Unit>(
      [active](const Context& c) -> QCoro::Task<Unit> {
        c.debug("setTabInterceptActive(" + flag(active) + ") called");
        const auto datasource = c.activeDatasource();
        co_await datasource->setTabInterceptActive(active);
        co_return Unit{};
      },
      [](const Context& c, std::exception_ptr error) {
        const std::string text = base::failure_message(error);
        c.logging->warning("Failed to set tab intercept active: " + text, kLogTag, withError(error));
        return makeFailure<UnknownFailure>("Failed to set tab intercept: " + text);
      });
}

TextTask<Unit> TextAutomation::setMacroMode(bool active) const {
  return task<Unit>(
      [active](const Context& c) -> QCoro::Task<Unit> {
        c.info("setMacroMode(" + flag(active) + ") called");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->setMacroMode(active), "Set macro mode returned false");
        co_return Unit{};
      },
      unknownMapper("Failed to set macro mode", "Failed to set macro mode"));
}

TextTask<bool> TextAutomation::tabNavigate(bool forward) const {
  return task<bool>(
      [forward](const Context& c) -> QCoro::Task<bool> {
        c.debug("Tab navigate: forward=" + flag(forward));
        const auto datasource = c.activeDatasource();
        co_return co_await datasource->tabNavigate(forward);
      },
      unknownMapper("Failed to tab navigate", "Failed to tab navigate"));
}

TextTask<std::optional<FocusedTextInfo>> TextAutomation::getFocusedTextInfo(FocusedTextWindow window) const {
  return task<std::optional<FocusedTextInfo>>(
      [window](const Context& c) -> QCoro::Task<std::optional<FocusedTextInfo>> {
        const auto datasource = c.activeDatasource();
        std::optional<FocusedTextInfo> info = co_await datasource->getFocusedTextInfo(
            window.windowBeforeChars, window.windowAfterChars, window.preferLocalWindow);
        if (info) c.debug("Got focused text info: " + info->toString());
        co_return info;
      },
      unknownMapper("Failed to get focused text info", "Failed to get focused text"));
}

TextTask<Unit> TextAutomation::setSelection(std::int64_t start, std::int64_t end,
                                            std::optional<Text> expectedText) const {
  return task<Unit>(
      [start, end, expectedText = std::move(expectedText)](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Setting selection: " + number(start) + "-" + number(end));
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->setSelection(start, end, expectedText), "Set selection returned false");
        co_return Unit{};
      },
      writeMapper("Failed to set selection"));
}

TextTask<SelectionByTextResult> TextAutomation::setSelectionByText(SelectionByTextQuery query) const {
  return task<SelectionByTextResult>(
      [query = std::move(query)](const Context& c) -> QCoro::Task<SelectionByTextResult> {
        c.debug("Setting selection by text: " + chars(query.text) + " chars");
        const auto datasource = c.activeDatasource();
        co_return co_await datasource->setSelectionByText(query);
      },
      writeMapper("Failed to set selection by text"));
}

TextTask<std::optional<FocusedTextInfo>> TextAutomation::selectNearestPlaceholder(bool forward, int windowAfterChars,
                                                                                  int windowBeforeChars,
                                                                                  int maxPasses) const {
  return task<std::optional<FocusedTextInfo>>(
      [forward, windowAfterChars, windowBeforeChars,
       maxPasses](const Context& c) -> QCoro::Task<std::optional<FocusedTextInfo>> {
        c.debug("Selecting nearest placeholder natively (forward=" + flag(forward) +
                ", before=" + number(windowBeforeChars) + ", after=" + number(windowAfterChars) +
                ", passes=" + number(maxPasses) + ")");
        const auto datasource = c.activeDatasource();
        co_return co_await datasource->selectNearestPlaceholder(forward, maxPasses, windowAfterChars,
                                                                windowBeforeChars);
      },
      unknownMapper("Failed to select nearest placeholder", "Failed to select nearest placeholder"));
}

TextTask<std::optional<FocusedSelectionInfo>> TextAutomation::getFocusedSelectionInfo() const {
  return task<std::optional<FocusedSelectionInfo>>(
      [](const Context& c) -> QCoro::Task<std::optional<FocusedSelectionInfo>> {
        const auto datasource = c.activeDatasource();
        std::optional<FocusedSelectionInfo> info = co_await datasource->getFocusedSelectionInfo();
        if (info) c.debug("Got focused selection info: " + info->toString());
        co_return info;
      },
      unknownMapper("Failed to get focused selection info", "Failed to get focused selection info"));
}

TextTask<Unit> TextAutomation::replaceSelection(Text text) const {
  return task<Unit>(
      [text = std::move(text)](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Replacing selection with: " + chars(text) + " chars");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->replaceSelection(text), "Replace selection returned false");
        co_return Unit{};
      },
      writeMapper("Failed to replace selection"));
}

TextTask<std::optional<FocusedTextRead>> TextAutomation::readFocusedSnapshot(FocusedTextReadRequest request) const {
  return task<std::optional<FocusedTextRead>>(
      [request = std::move(request)](const Context& c) -> QCoro::Task<std::optional<FocusedTextRead>> {
        const auto datasource = c.activeDatasource();
        std::optional<FocusedTextRead> read = co_await datasource->readFocusedSnapshot(request);
        if (read) {
          c.debug("Read focused snapshot: kind=" + textForm(request->kind) +
                  ", capability=" + textForm((*read)->capability) + ", widened=" + flag((*read)->widened) +
                  ", usedWindow=" + optionalNumber((*read)->windowBeforeUsed) + "/" +
                  optionalNumber((*read)->windowAfterUsed));
        }
        co_return read;
      },
      unknownMapper("Failed to read focused snapshot", "Failed to read focused snapshot"));
}

TextTask<Unit> TextAutomation::moveCaretTo(std::int64_t position) const {
  return task<Unit>(
      [position](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Moving caret to: " + number(position));
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->moveCaretTo(position), "Move caret returned false");
        co_return Unit{};
      },
      unknownMapper("Failed to move caret", "Failed to move caret"));
}

TextTask<Unit> TextAutomation::collapseSelectionToEnd() const {
  return task<Unit>(
      [](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Collapsing selection to end");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->collapseSelectionToEnd(), "Collapse selection to end returned false");
        co_return Unit{};
      },
      unknownMapper("Failed to collapse selection to end", "Failed to collapse selection to end"));
}

TextTask<Unit> TextAutomation::applyShortPunctuationKeys(Text text) const {
  return task<Unit>(
      [text = std::move(text)](const Context& c) -> QCoro::Task<Unit> {
        c.debug("applyShortPunctuationKeys: " + chars(text) + " chars");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->applyShortPunctuationKeys(text), "applyShortPunctuationKeys returned false");
        co_return Unit{};
      },
      writeMapper("Failed applyShortPunctuationKeys"));
}

TextTask<bool> TextAutomation::saveFocusedWindow() const {
  return task<bool>(
      [](const Context& c) -> QCoro::Task<bool> {
        const auto datasource = c.activeDatasource();
        const bool saved = co_await datasource->saveFocusedWindow();
        c.debug("Save focused window: " + flag(saved));
        co_return saved;
      },
      unknownMapper("Failed to save focused window", "Failed to save focused window"));
}

TextTask<Unit> TextAutomation::insertText(Text text) const {
  return task<Unit>(
      [text = std::move(text)](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Inserting text (" + chars(text) + " chars)");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->insertText(text), "Insert text returned false");
        co_return Unit{};
      },
      writeMapper("Failed to insert text"));
}

TextTask<Unit> TextAutomation::setDareduzivMode(bool active, DareduzivModeKeys keys) const {
  return task<Unit>(
      [active, keys](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Setting dictation mode: " + flag(active) + " (vk=" +
                (keys.vkCode ? number(*keys.vkCode) : std::string("none")) + ", ctrl=" + flag(keys.ctrl) + ")");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->setDareduzivMode(active, keys.alt, keys.ctrl, keys.shift, keys.vkCode),
                    "Set dictation mode returned false");
        co_return Unit{};
      },
      unknownMapper("Failed to set dictation mode", "Failed to set dictation mode"));
}

TextTask<std::optional<FormatAttributes>> TextAutomation::getSelectionFormatAttributes() const {
  return task<std::optional<FormatAttributes>>(
      [](const Context& c) -> QCoro::Task<std::optional<FormatAttributes>> {
        const auto datasource = c.activeDatasource();
        co_return co_await datasource->getSelectionFormatAttributes();
      },
      unknownMapper("Failed to read format attributes", "Failed to read format attributes"));
}

TextTask<Unit> TextAutomation::sendKeys(Text text) const {
  return task<Unit>(
      [text = std::move(text)](const Context& c) -> QCoro::Task<Unit> {
        c.debug("Sending keys: " + chars(text) + " chars");
        const auto datasource = c.activeDatasource();
        requireTrue(co_await datasource->sendKeys(text), "Send keys returned false");
        co_return Unit{};
      },
      writeMapper("Failed to send keys"));
}

}  // namespace app
