#pragma once
// The desktop program's entry: prepares the process, makes sure it is the
// only instance, hands the UI runtime the module and the command line,
// creates the main window and runs the event loop until the window is gone.
//
// Exit codes: 0 after a normal end, and when the program leaves at start
// because an update is being applied or another instance runs; 1 when the
// main window (or its engine) cannot be created.

#include <memory>

#include "runner/input/hid/hid_backend.h"

namespace runner {

// `hid_backend`: where the dictation microphones' reports come from; the
// system's hidraw interfaces when null.
int runHost(int argc, char** argv, std::unique_ptr<input::hid::HidBackend> hid_backend = nullptr);

}  // namespace runner
