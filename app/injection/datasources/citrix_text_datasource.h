/*
 * Declares a datasource that holds two other datasources and a routing question, and keeps no text
 * state of its own. The overrides share one path: routed() picks the target for that single call,
 * and the same operation is started on it. Because the class implements the interface it forwards
 * to, a caller uses it like any other target and does not see which one answered.
 */
#pragma once
// The remote-session text target: every operation goes, unchanged and with
// its result passed back, to the MEDITECH bridge target while the session's
// text routing goes to MEDITECH, else to the generic remote target. The
// routing flag is read at each call, so one operation never mixes the two.
#include <functional>
#include <memory>

#include "app/injection/automation/text_datasource.h"

namespace app {

class CitrixTextDatasource final : public TextDatasource {
 public:
  // routed() dereferences the chosen pointer without a check, so a target must be non-null if the
  // routing can pick it. routesToMeditech may be empty.
  CitrixTextDatasource(std::shared_ptr<TextDatasource> meditech, std::shared_ptr<TextDatasource> remote,
                       std::function<bool()> routesToMeditech)
      : meditech_(std::move(meditech)), remote_(std::move(remote)), routesToMeditech_(std::move(routesToMeditech)) {}

  // Names this wrapper and not the target behind it, so diagnostics built on the name do not tell
  // the two routes apart.
  std::string_view typeName() const override { return "CitrixTextDatasource"; }
  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> setTabInterceptActive(bool active) override;
  QCoro::Task<bool> setMacroMode(bool active) override;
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

 private:
  // The emptiness test must come first, since calling an empty std::function throws
  // std::bad_function_call. An empty function or a false answer gives remote_, a true answer gives
  // meditech_.
  TextDatasource& routed() const { return routesToMeditech_ && routesToMeditech_() ? *meditech_ : *remote_; }

  // Shared ownership keeps both targets alive at least as long as this object, whichever one is
  // routed.
  std::shared_ptr<TextDatasource> meditech_;
  std::shared_ptr<TextDatasource> remote_;
  std::function<bool()> routesToMeditech_;
};

}  // namespace app
