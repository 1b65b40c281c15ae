#include "runner/tests/integration/test_desktop_windows.h"

#include "runner/tests/fakes/captured_log.h"

namespace runner::testing {

std::unique_ptr<text_automation::DesktopWindows> MakeTestDesktopWindows() {
  // Its lines (only that there is no display) are of no test's interest;
  // the log lasts as long as any form made from it.
  static CapturedLog* log = new CapturedLog();
  return text_automation::MakeSystemDesktopWindows(log->log());
}

}  // namespace runner::testing
