#pragma once
// The local text target: while in-app dictation is enabled and one of the
// module's own text fields has the keyboard focus, the text operations
// edit that field through the in-app text datasource and nothing goes over
// the native channel; otherwise, and always for the mode switches and
// window calls, the local datasource answers (the desktop's focused field,
// or the one of the dictation target's mode). The routing, and which local
// datasource answers, are asked again on every call, except for the
// macro-mode and Tab-interception switches: their "off" goes to the
// datasource that got their "on".
#include <functional>
#include <memory>

#include "app/injection/automation/text_datasource.h"
#include "app/injection/datasources/in_app_text_datasource.h"
#include "app/targets/macro_mode_routing.h"

namespace app {

class LocalTargetDatasource final : public TextDatasource {
 public:
  using LocalSource = std::function<std::shared_ptr<TextDatasource>()>;
  // `inAppDictationEnabled` is the in-app dictation setting, asked per call;
  // so is `local`.
  LocalTargetDatasource(LocalSource local, std::function<bool()> inAppDictationEnabled,
                        std::shared_ptr<InAppTextDatasource> editor)
      : local_(std::move(local)),
        enabled_(std::move(inAppDictationEnabled)),
        editor_(std::move(editor)),
        armed_(local_) {}
  LocalTargetDatasource(std::shared_ptr<TextDatasource> local, std::function<bool()> inAppDictationEnabled,
                        std::shared_ptr<InAppTextDatasource> editor)
      : LocalTargetDatasource([local = std::move(local)] { return local; }, std::move(inAppDictationEnabled),
                              std::move(editor)) {}

  std::string_view typeName() const override { return "LocalTargetDatasource"; }

  bool targetsInAppField() const;

  // On the module's own field a key press is the edit it would make there.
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
  // The desktop program samples whatever is in front, the module's own
  // window included: always the local side's.
  QCoro::Task<> startForegroundAppPolling() override;
  QCoro::Task<std::map<std::string, std::int64_t>> collectForegroundAppSamples() override;

 private:
  std::shared_ptr<TextDatasource> local() const { return local_(); }

  LocalSource local_;
  std::function<bool()> enabled_;
  std::shared_ptr<InAppTextDatasource> editor_;
  TextDatasourceRouter armed_;
};

}  // namespace app
