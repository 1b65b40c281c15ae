#pragma once
// The "com.ovelin/uia_probe" channel: a diagnostic view of what the
// accessibility tree shows of the focused field (the report), range
// selection by document offsets, Tab taken over to walk bracketed
// placeholders, and the rehearsal of a background correction. Nothing the
// dictation path uses depends on it. Its calls run on the automation
// thread, one at a time, with the automation channel's; the Tab key source
// only queues its work there.
#include <functional>
#include <memory>

#include "runner/text_automation/probe/probe_state.h"
#include "runner/text_automation/probe/tab_keys.h"
#include "uiruntime/channel/method_result.h"

namespace runner::text_automation {

struct AutomationContext;

inline constexpr const char* kUiaProbeChannel = "com.ovelin/uia_probe";

class UiaProbe {
 public:
  // `post` queues a job to the automation thread; `send_tab_probe` sends
  // the answer of a Tab ("onTabProbe") from the automation thread.
  UiaProbe(AutomationContext& context, std::unique_ptr<TabKeySource> tab_keys,
           std::function<void(std::function<void()>)> post,
           std::function<void(uiruntime::ChannelMap)> send_tab_probe);
  ~UiaProbe();
  UiaProbe(const UiaProbe&) = delete;
  UiaProbe& operator=(const UiaProbe&) = delete;

  // Automation thread.
  uiruntime::MethodResult handleCall(const uiruntime::MethodCall& call);
  // The Tab keys given back, every flag cleared, the keyboard hook's Tab
  // handed back. Automation thread; idempotent.
  void shutdown();

  // The key source's thread: a Tab press taken. Consumed without an
  // answer while an earlier one is still being handled.
  void onTabPressed(bool shift);

  const ProbeState& state() const { return state_; }

 private:
  uiruntime::MethodResult setTabIntercept(bool enabled);
  void removeTabKeys();

  AutomationContext& context_;
  std::unique_ptr<TabKeySource> tab_keys_;
  std::function<void(std::function<void()>)> post_;
  std::function<void(uiruntime::ChannelMap)> send_tab_probe_;
  ProbeState state_;
};

}  // namespace runner::text_automation
