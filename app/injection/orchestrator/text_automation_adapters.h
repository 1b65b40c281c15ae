#pragma once
// The text-automation repository in the shapes its users ask for: the
// field that voice commands act on, and the dictation side's reads, writes
// and key presses. Each call runs the repository's operation once, on the
// datasource its provider gives for that call.
#include <cstdint>
#include <optional>

#include "app/dictation/text_field_seams.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/voice/voice_command_field.h"

namespace app {

class TextAutomationVoiceField final : public VoiceCommandField {
 public:
  explicit TextAutomationVoiceField(TextAutomation automation) : automation_(std::move(automation)) {}

  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> getFocusedTextInfo() override;
  QCoro::Task<Outcome<Unit>> insertText(Text text) override;
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t position) override;
  QCoro::Task<Outcome<Unit>> setSelection(std::int64_t start, std::int64_t end,
                                          std::optional<Text> expectedText) override;
  QCoro::Task<Outcome<Unit>> replaceSelection(Text text) override;
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int vkCode) override;

 private:
  TextAutomation automation_;
};

// A read that failed is none, as the dictation side expects.
class TextAutomationFieldSeam final : public TextAutomationSeam {
 public:
  explicit TextAutomationFieldSeam(TextAutomation automation) : automation_(std::move(automation)) {}

  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBefore,
                                                                 std::optional<std::int64_t> windowAfter) override;
  QCoro::Task<Outcome<Unit>> insertText(Text text) override;
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t offset) override;
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int virtualKey, bool ctrl, bool shift, bool alt) override;
  QCoro::Task<Outcome<Unit>> simulateKeyPressBatch(int virtualKey, int count, bool shift, bool ctrl) override;
  // Through the datasource in use: the automation's own operations do not
  // carry these.
  QCoro::Task<> startForegroundAppPolling() override;
  QCoro::Task<std::vector<std::pair<std::string, std::int64_t>>> collectForegroundAppSamples() override;

 private:
  TextAutomation automation_;
};

}  // namespace app
