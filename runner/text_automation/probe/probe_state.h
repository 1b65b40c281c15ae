#pragma once
// What the probe keeps between calls and Tab presses. The flags are read by
// the Tab key handler's thread too; everything else belongs to the
// automation thread.
#include <atomic>
#include <string>

#include "runner/text_automation/accessibility.h"

namespace runner::text_automation {

struct ProbeState {
  std::atomic<bool> tab_intercept{false};
  // A Tab is being handled: taken by compare-and-exchange in the key
  // handler, cleared once its answer is sent.
  std::atomic<bool> tab_busy{false};
  std::atomic<bool> auto_select_on_tab{false};
  std::atomic<bool> use_text_container{false};
  std::atomic<bool> bpe_sim_on_tab{false};

  // Automation thread only.
  std::string sim_target;  // UTF-8
  std::string sim_replacement;
  Element last_text_target;
  int tracked_index = -1;
  int tracked_count = 0;

  void forgetTracking() {
    last_text_target.reset();
    tracked_index = -1;
    tracked_count = 0;
  }
};

}  // namespace runner::text_automation
