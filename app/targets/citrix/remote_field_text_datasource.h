#pragma once
// The text target of a field inside the remote session, through the
// session bridge's own text automation: it reads the focused field, selects
// by offsets and commits text over the selection. Every call goes through
// the bridge once it is ready (it connects first when needed); no reply, an
// error reply or a reply of the wrong kind is false or none, never an
// exception. Offsets are code points.
#include <cstdint>
#include <optional>
#include <string>

#include "app/injection/automation/text_datasource.h"
#include "app/targets/macro_mode_routing.h"

namespace app {

// The sizes of a target-window read: the window on each side starts at the
// range's length plus the context (at least the minimum, at most the
// maximum) and doubles until the read covers the range or reaches the
// maximum.
struct WideningWindow {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t first = 0;
  std::int64_t maximum = 0;
  static WideningWindow of(const FocusedTextReadRequest& request);
  // The size after `size`, none once the maximum is reached.
  std::optional<std::int64_t> after(std::int64_t size) const;
};

class RemoteFieldTextDatasource final : public TextDatasource {
 public:
  // `bridge` must outlive the datasource.
  explicit RemoteFieldTextDatasource(RemoteSessionBridge& bridge) : bridge_(bridge), keys_(bridge) {}

  std::string_view typeName() const override { return "RemoteFieldTextDatasource"; }

  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) override;
  // Alt is never held for a repeated key; a count below 1 is done at once.
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) override;
  // The session bridge has no Tab interception: false, no call.
  QCoro::Task<bool> setTabInterceptActive(bool active) override;
  QCoro::Task<bool> setMacroMode(bool active) override;
  QCoro::Task<bool> tabNavigate(bool forward) override;
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                 std::optional<std::int64_t> windowAfterChars,
                                                                 bool preferLocalWindow) override;
  QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) override;
  // The target range first when it still holds the text (selected with the
  // text expected there), else the occurrence nearest to it, else the
  // first at or after the start (clamped to the text).
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery query) override;
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool forward, int maxPasses,
                                                                       int windowAfterChars,
                                                                       int windowBeforeChars) override;
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override;
  // The session's field replaces its selection with the committed text.
  QCoro::Task<bool> replaceSelection(Text text) override;
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) override;
  QCoro::Task<bool> moveCaretTo(std::int64_t position) override;
  QCoro::Task<bool> collapseSelectionToEnd() override;
  // The selection removed first, then the marks committed.
  QCoro::Task<bool> applyShortPunctuationKeys(Text text) override;
  // The session's windows are not this desktop's: false, no call.
  QCoro::Task<bool> saveFocusedWindow() override;
  QCoro::Task<bool> restoreFocusedWindow() override;
  QCoro::Task<bool> insertText(Text text) override;
  QCoro::Task<bool> setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) override;
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override;
  QCoro::Task<bool> sendKeys(Text text) override;

  // "insertMacro" for a text that holds both "{{" and "}}" (the session
  // expands its blanks), else "commitText".
  static std::string commitMethod(const Text& text);

 private:
  struct FocusQuery {
    std::optional<std::int64_t> before{};
    std::optional<std::int64_t> after{};
    bool preferLocalWindow = false;
  };
  QCoro::Task<std::optional<uiruntime::ChannelValue>> call(std::string method, uiruntime::ChannelValue arguments);
  QCoro::Task<bool> callBool(std::string method, uiruntime::ChannelValue arguments);
  QCoro::Task<std::optional<FocusedTextInfo>> focusInfo(FocusQuery query);
  QCoro::Task<bool> select(std::int64_t start, std::int64_t end, std::optional<Text> expectedText);
  QCoro::Task<std::optional<FocusedTextRead>> readTargetWindow(const FocusedTextReadRequest& request);

  RemoteSessionBridge& bridge_;
  // Macro mode and repeated keys, as the macro routing sends them.
  RemoteSessionDatasource keys_;
};

}  // namespace app
