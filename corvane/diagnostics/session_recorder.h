#pragma once
// The session recorder: one recording per session, opened by the session
// start after the microphone and the recognition socket (a storage failure
// fails the start), fed by the audio hooks and closed by the stop's first
// phase. The writes and the stop are the SessionRecordingPort the audio feed
// and the stop use (corvane/diagnostics/session_recording.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "corvane/diagnostics/session_recording.h"

namespace corvane {

class SessionRecorder : public SessionRecordingPort {
 public:
  // Creates the session's recording file and returns its path. Throws when
  // the storage cannot be prepared (a std::system_error carries its errno).
  // `capture_rate` is the rate the microphone was opened at, used when the
  // recorder records at the capture rate.
  virtual std::filesystem::path start(const std::string& session_id, std::int64_t capture_rate) = 0;
};

// Builds the recorder when session recording is on; may give none.
using SessionRecorderFactory = std::function<std::unique_ptr<SessionRecorder>()>;

}  // namespace corvane
