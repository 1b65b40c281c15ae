/*
 * Records the reason before trying any flush, and swallows an exception from the app log's flush
 * so that the process still ends.
 */
#include "app/shell/quit/force_exit.h"

#include "app/shell/boot_log.h"

namespace app {

void ForceExit::operator()(const std::string& reason) const {
  boot_log_.write("[AppShutdown] Ending the process by force: " + reason);
  const auto deadline = std::chrono::steady_clock::now() + kFlushBound;
  try {
    if (flush_app_log_) flush_app_log_(deadline);
  } catch (...) {
  }
  boot_log_.flush();
  end_process_(0);
}

}  // namespace app
