/*
 * Builds four coroutine callbacks over the field's automation, the bridge and the clipboard. The
 * two window callbacks turn a failed outcome into none or false, while the clipboard ones throw
 * from inside the bridge's retry, which is how a refusal reaches it. Each callback reads its
 * captures from its function object, so that object must stay alive until the task it started has
 * finished.
 */
#include "app/scratchpad/scratchpad_program.h"

#include <utility>

namespace app {

namespace {

// What the clipboard retry tries again.
[[noreturn]] void clipboardRefused(const Outcome<Unit>& outcome) {
  throw ScratchpadPlatformError("clipboard_refused", toUtf8(outcome.failure().message()));
}

}  // namespace

ScratchpadDesktopReach scratchpadDesktopReach(const TextAutomation& field, ScratchpadNativeBridge& bridge,
                                              std::shared_ptr<TextClipboard> clipboard) {
  ScratchpadDesktopReach reach;
  reach.readFocusedSelection = [&field]() -> QCoro::Task<std::optional<FocusedSelectionInfo>> {
    auto reading = field.getFocusedSelectionInfo();
    const Outcome<std::optional<FocusedSelectionInfo>> read = co_await reading();
    if (!read.ok()) co_return std::nullopt;
    co_return read.value();
  };
  reach.saveFocusedWindow = [&field]() -> QCoro::Task<bool> {
    auto saving = field.saveFocusedWindow();
    const Outcome<bool> saved = co_await saving();
    co_return saved.ok() && saved.value();
  };
  reach.readClipboard = [&bridge, clipboard]() -> QCoro::Task<std::optional<Text>> {
    // Shared, because `once` is moved into the retry and its result is still needed here
    // afterwards.
    auto text = std::make_shared<std::optional<Text>>();
    std::function<QCoro::Task<>()> once = [&bridge, clipboard, text]() -> QCoro::Task<> {
      bool served = false;
      std::optional<Text> fromDesktop = co_await bridge.readFieldText(false, &served);
      // A served read is final even when empty: the toolkit clipboard is not asked, and the caller
      // gets none.
      if (served) {
        *text = fromDesktop && !fromDesktop->empty() ? std::move(fromDesktop) : std::nullopt;
        co_return;
      }
      const Outcome<std::optional<Text>> read = co_await clipboard->readText();
      if (!read.ok()) throw ScratchpadPlatformError("clipboard_refused", toUtf8(read.failure().message()));
      *text = read.value() && !read.value()->empty() ? read.value() : std::nullopt;
    };
    co_await bridge.withClipboardRetry(std::move(once));
    co_return *text;
  };
  reach.writeClipboard = [&bridge, clipboard](Text text) -> QCoro::Task<> {
    std::function<QCoro::Task<>()> once = [clipboard, text = std::move(text)]() -> QCoro::Task<> {
      // Passed without a move, so a repeated attempt still has the whole text.
      const Outcome<Unit> written = co_await clipboard->writeText(text);
      if (!written.ok()) clipboardRefused(written);
    };
    co_await bridge.withClipboardRetry(std::move(once));
  };
  return reach;
}

}  // namespace app
