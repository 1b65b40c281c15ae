/*
 * Joins the text automation to a test through the same method channels the program uses, with both
 * ends on one in-process messenger. A call goes from the module end to the host end, whose handler
 * belongs to the automation, and its answer comes back as a task awaited up to the desktop's
 * deadline. The probe channel works alike, but also sends messages the other way, which are
 * gathered in tab_answers. onAutomationThread() bypasses the channels and posts a job straight to
 * the automation.
 */
#include "runner/tests/integration/desktop_automation.h"

#include <atomic>
#include <future>

#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/test_desktop_windows.h"
#include "runner/text_automation/probe/uia_probe.h"
#include "runner/text_automation/system_automation.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

// The order of the members matters: the automation is given teardown and the channels are given
// the messenger, so each is declared after what it uses and destroyed before it. The handlers
// capture `this`, so a Parts must stay where it was built, which the owning unique_ptr sees to.
struct DesktopAutomation::Parts {
  Parts(NativeLog& log, text_automation::SystemAutomation::Forms forms, std::optional<std::uint32_t> main_window)
      : automation(log, teardown, [](bool) {}, main_window, std::move(forms)),
        host(messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation"),
        module(messenger, uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation"),
        probe_host(messenger, uiruntime::MessengerSide::Host, text_automation::kUiaProbeChannel),
        probe_module(messenger, uiruntime::MessengerSide::Engine, text_automation::kUiaProbeChannel) {
    host.setMethodCallHandler(automation.methodHandler());
    probe_host.setMethodCallHandler(automation.probeMethodHandler(
        [this](uiruntime::ChannelMap answer) { probe_host.send("onTabProbe", std::move(answer)); }));
    probe_module.setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      // Other methods are dropped, yet answered with success like this one, so the sending side is
      // never left without a reply.
      if (call.method == "onTabProbe") tab_answers.push_back(std::move(call.arguments));
      reply.send(uiruntime::MethodResult::success());
    });
  }

  std::atomic<bool> teardown{false};
  text_automation::SystemAutomation automation;
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel host;
  uiruntime::MethodChannel module;
  uiruntime::MethodChannel probe_host;
  uiruntime::MethodChannel probe_module;
  std::vector<uiruntime::ChannelValue> tab_answers;
};

DesktopAutomation::DesktopAutomation(std::unique_ptr<text_automation::KeySender> keys,
                                     std::unique_ptr<text_automation::ClipboardBridge> clipboard,
                                     std::unique_ptr<text_automation::DesktopWindows> windows,
                                     std::unique_ptr<text_automation::TabKeySource> tab_keys,
                                     std::optional<std::uint32_t> main_window) {
  text_automation::SystemAutomation::Forms forms;
  // Only the windows get a test substitute here; the other forms are passed on as they came, null
  // included.
  forms.windows = windows ? std::move(windows) : MakeTestDesktopWindows();
  forms.keys = std::move(keys);
  forms.clipboard = std::move(clipboard);
  forms.tab_keys = std::move(tab_keys);
  // The automation writes to log_, which is declared before parts_ and so outlives it.
  parts_ = std::make_unique<Parts>(log_.log(), std::move(forms), main_window);
}

// Defined here because unique_ptr needs the complete Parts to destroy it.
DesktopAutomation::~DesktopAutomation() = default;

std::string DesktopAutomation::logText() const {
  std::string text;
  for (const std::string& line : log_.lines()) text += line + "\n";
  return text;
}

bool DesktopAutomation::onAutomationThread(std::function<void(text_automation::AutomationContext&)> job) {
  // Shared with the job, which may still run after the wait below gave up and this call returned.
  // For the same reason, whatever `job` refers to must stay alive even after a false result.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  parts_->automation.postContextJob([job = std::move(job), ended](text_automation::AutomationContext& context) {
    job(context);
    ended->set_value();
  });
  // This blocks the calling thread without running its events, so a job that waits for something
  // from that thread runs into the deadline.
  return done.wait_for(kDesktopDeadline) == std::future_status::ready;
}

std::optional<uiruntime::MethodResult> DesktopAutomation::call(const std::string& method,
                                                               uiruntime::ChannelValue argument) {
  auto answer = uiruntime::testing::awaitTask(parts_->module.invoke(method, std::move(argument)), kDesktopDeadline);
  // nullopt stands for no answer at all; an error the handler reported comes back as a result.
  if (!answer) return std::nullopt;
  return *answer;
}

std::optional<uiruntime::MethodResult> DesktopAutomation::callUntil(
    const std::string& method, const uiruntime::ChannelValue& argument,
    const std::function<bool(const uiruntime::MethodResult&)>& accept) {
  std::optional<uiruntime::MethodResult> last;
  uiruntime::testing::waitUntil(
      [&] {
        // The argument is copied for each try, as call() consumes its own. A try without an answer
        // replaces an earlier result with nullopt and is not shown to `accept`.
        last = call(method, argument);
        return last && accept(*last);
      },
      kDesktopDeadline);
  // Returned whether or not it was accepted, so a failing test can show it; the caller has to
  // check it again.
  return last;
}

std::optional<std::string> DesktopAutomation::focusedTextUntil(const std::function<bool(const std::string&)>& accept,
                                                               std::optional<std::string>* last) {
  const uiruntime::ChannelMap window{{"windowBeforeChars", std::int32_t{4096}},
                                     {"windowAfterChars", std::int32_t{4096}}};
  std::optional<std::string> text;
  bool accepted = false;
  callUntil("getFocusedTextInfo", window, [&](const uiruntime::MethodResult& result) {
    const uiruntime::ChannelMap* map = result.value().map();
    const uiruntime::ChannelValue* value = map != nullptr ? map->find("text") : nullptr;
    // An answer without a text, such as an error, gives nullopt and is never offered to `accept`,
    // while an empty field gives "" and is.
    text = value != nullptr && value->string() != nullptr ? std::optional(*value->string()) : std::nullopt;
    accepted = text && accept(*text);
    return accepted;
  });
  // Filled on failure too. When the final try got no answer, this is still the text of the last
  // one that did.
  if (last != nullptr) *last = text;
  return accepted ? text : std::nullopt;
}

}  // namespace runner::testing

namespace runner::testing {

// The result only answers the call itself; what a Tab press led to arrives separately through
// tabProbeAnswers().
std::optional<uiruntime::MethodResult> DesktopAutomation::probeCall(const std::string& method,
                                                                    uiruntime::ChannelValue argument) {
  auto answer =
      uiruntime::testing::awaitTask(parts_->probe_module.invoke(method, std::move(argument)), kDesktopDeadline);
  if (!answer) return std::nullopt;
  return *answer;
}

// The live list in order of arrival, which is not emptied between calls. A later answer can move
// its elements, so references to them should not be kept while more may come.
const std::vector<uiruntime::ChannelValue>& DesktopAutomation::tabProbeAnswers() const { return parts_->tab_answers; }

}  // namespace runner::testing
