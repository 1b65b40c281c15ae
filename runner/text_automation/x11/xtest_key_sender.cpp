// The system's key sender. Until keys are sent here, every send fails.
#include "runner/log/native_log.h"
#include "runner/text_automation/key_sender.h"

namespace runner::text_automation {

namespace {

class UnavailableKeySender final : public KeySender {
 public:
  bool sendKey(int, bool) override { return false; }
  bool pressKey(int, KeyModifiers) override { return false; }
  bool typeText(std::string_view) override { return false; }
};

}  // namespace

std::unique_ptr<KeySender> MakeSystemKeySender(NativeLog& log) {
  log.NativeLogPrintf("[UIAutomation] key sender: not available in this build");
  return std::make_unique<UnavailableKeySender>();
}

}  // namespace runner::text_automation
