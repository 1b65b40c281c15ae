#pragma once
// The dictation microphones of a recording: a backend the tests (and the
// program built for them) read in place of the system's.
#include <functional>
#include <memory>
#include <string>

#include "runner/input/hid/hid_backend.h"

namespace runner::input::hid {

// A recorded session of interfaces and their reports, played back as the
// system would deliver them. The fixture's lines:
//   device PATH VID PID USAGE_PAGE USAGE [ids|no-ids|unreadable] [parent=P] [open-error=ERRNO]
//   DELAY_MS HEX HEX ...   a report of the last device, as its interface gives it
//   fail                   one read of the last device fails there
//   unplug                 the last device's read fails there, and it is gone
// (hex numbers without 0x; '#' starts a comment). A device's reports play
// once, from its first open on, each DELAY_MS after the one before. With
// `started`, nothing plays until it holds, and the first delay counts from
// then. Null when the fixture cannot be read; `error` says why.
std::unique_ptr<HidBackend> makeReplayBackend(const std::string& fixture_text, std::string& error,
                                              std::function<bool()> started = {});

}  // namespace runner::input::hid
