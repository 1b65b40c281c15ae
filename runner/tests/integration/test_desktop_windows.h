#pragma once
// The active window and its process as the test desktop's window manager
// publishes them, read over a connection of the test's own, for running the
// text automation's methods in the test's process.
#include <memory>

#include "runner/text_automation/desktop_windows.h"

namespace runner::testing {

std::unique_ptr<text_automation::DesktopWindows> MakeTestDesktopWindows();

}  // namespace runner::testing
