#include "app/engine_link/network_connected_probe.h"

#include <exception>
#include <string>

#include "base/failure.h"

namespace app {

QCoro::Task<DiagnosticCheckResult> NetworkConnectedProbe::run() {
  const auto began = clock_.monotonicNow();
  DiagnosticCheckResultFields f;
  f.id = U"network_connected";
  f.group = DiagnosticCheckGroup::connection;
  try {
    const ConnectivityStatus status = status_();
    if (status == ConnectivityStatus::disconnected) {
      f.status = DiagnosticCheckStatus::fail;
      f.detailCode = Text(U"network_disconnected");
      f.detailMessage = U"No network connection detected.";
    } else {
      f.status = DiagnosticCheckStatus::pass;
    }
  } catch (...) {
    f.status = DiagnosticCheckStatus::fail;
    f.detailCode = Text(U"network_probe_failed");
    f.detailMessage = toText("Network probe failed: " + base::failure_message(std::current_exception()));
  }
  f.durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonicNow() - began).count();
  co_return DiagnosticCheckResult(std::move(f));
}

}  // namespace app
