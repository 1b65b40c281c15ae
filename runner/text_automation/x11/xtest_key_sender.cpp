// The system's key sender: the X display's keyboard through XTest.
#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/key_sender.h"
#include "runner/text_automation/x11/xtest_keyboard.h"

namespace runner::text_automation {

namespace {

class XTestKeySender final : public KeySender {
 public:
  explicit XTestKeySender(NativeLog& log) : log_(log) {}

  bool sendKey(int virtual_key, bool down) override { return logged(keys_.sendVirtualKey(virtual_key, down)); }
  bool pressKey(int virtual_key, KeyModifiers modifiers) override {
    return logged(keys_.pressChord({virtual_key, modifiers.ctrl, modifiers.shift, modifiers.alt}));
  }
  bool typeText(std::string_view text) override { return logged(keys_.typeText(base::utf8_to_u32(text))); }

 private:
  bool logged(bool sent) {
    if (!sent && !keys_.connected()) log_.NativeLogPrintf("[UIAutomation] XTest: no X display with XTest");
    return sent;
  }

  NativeLog& log_;
  XTestKeyboard keys_;
};

}  // namespace

std::unique_ptr<KeySender> MakeSystemKeySender(NativeLog& log) { return std::make_unique<XTestKeySender>(log); }

}  // namespace runner::text_automation
