#pragma once
// The text datasource of fields in other applications on this desktop: each
// operation is one call (a snapshot read a few) of the desktop program's
// "com.ovelin/ui_automation" channel. Offsets on the channel are code
// points and travel as 32-bit integers, clamped to their range. A platform
// error of a read is none and of a switch or key press false; the four text
// writes and select-by-text pass up an error that says the write may have
// landed, and setSelection passes up every platform error. A call without a
// usable answer (no handler, no answer, a value the channel cannot carry)
// throws, so the repository reports it as a failure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/injection/automation/text_datasource.h"
#include "app/targets/bridge_call.h"

namespace app {

class LocalTextDatasource final : public TextDatasource {
 public:
  static constexpr std::string_view kChannel = "com.ovelin/ui_automation";

  explicit LocalTextDatasource(ChannelInvoke uiAutomation) : ui_automation_(std::move(uiAutomation)) {}

  std::string_view typeName() const override { return "LocalTextDatasource"; }

  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> setTabInterceptActive(bool active) override;
  QCoro::Task<bool> setMacroMode(bool active) override;
  // Field navigation is the desktop program's own: no call, false.
  QCoro::Task<bool> tabNavigate(bool forward) override;
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                 std::optional<std::int64_t> windowAfterChars,
                                                                 bool preferLocalWindow) override;
  QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) override;
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery query) override;
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool forward, int maxPasses,
                                                                       int windowAfterChars,
                                                                       int windowBeforeChars) override;
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override;
  QCoro::Task<bool> replaceSelection(Text text) override;
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) override;
  QCoro::Task<bool> moveCaretTo(std::int64_t position) override;
  QCoro::Task<bool> collapseSelectionToEnd() override;
  QCoro::Task<bool> applyShortPunctuationKeys(Text text) override;
  QCoro::Task<bool> saveFocusedWindow() override;
  QCoro::Task<bool> restoreFocusedWindow() override;
  QCoro::Task<bool> insertText(Text text) override;
  QCoro::Task<bool> setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) override;
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override;
  QCoro::Task<bool> sendKeys(Text text) override;

  // A read round [targetStart, targetEnd) whose window doubles, up to the
  // request's maximum, until the read slice covers the range.
  QCoro::Task<std::optional<FocusedTextRead>> readTargetWindow(FocusedTextReadRequest request);

  // What a getFocusedTextInfo call sends besides the caret window.
  struct TextInfoQuery {
    std::optional<std::int64_t> windowBeforeChars{};
    std::optional<std::int64_t> windowAfterChars{};
    bool preferLocalWindow = false;
    std::optional<std::int64_t> targetStart{};
    std::optional<std::int64_t> targetEnd{};
    std::optional<Text> anchorText{};
    std::optional<std::int64_t> anchorLedgerStart{};
  };

 private:
  enum class OnPlatformError { answerFalse, passUp, passUpUnconfirmed };

  // The answer of a call that got one; throws otherwise.
  QCoro::Task<uiruntime::MethodResult> call(std::string method, uiruntime::ChannelValue arguments);
  QCoro::Task<bool> callForBool(std::string method, uiruntime::ChannelValue arguments, OnPlatformError onError);
  // The reply map; none for null, another kind or a platform error.
  QCoro::Task<std::optional<uiruntime::ChannelMap>> callForMap(std::string method,
                                                               uiruntime::ChannelValue arguments);
  QCoro::Task<std::optional<FocusedTextInfo>> readTextInfo(TextInfoQuery query);

  ChannelInvoke ui_automation_;
};

}  // namespace app
