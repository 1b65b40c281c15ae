#pragma once
// The desktop's windows as the test desktop's window manager publishes
// them, for running the text automation's methods in the test's process:
// the program's own EWMH form, over a connection of the test's own.
#include <memory>

#include "runner/text_automation/desktop_windows.h"

namespace runner::testing {

std::unique_ptr<text_automation::DesktopWindows> MakeTestDesktopWindows();

}  // namespace runner::testing
