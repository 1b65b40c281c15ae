#pragma once
// The session recorder as the session start uses it: the recording of one
// session is opened after the microphone and the recognition socket, and a
// storage failure fails the start.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class SessionRecorder {
 public:
  virtual ~SessionRecorder() = default;
  // Creates the session's recording file and returns its path. Throws when
  // the storage cannot be prepared (a std::system_error carries its errno).
  // `capture_rate` is the rate the microphone was opened at, used when the
  // recorder records at the capture rate.
  virtual std::filesystem::path start(const std::string& session_id, std::int64_t capture_rate) = 0;
};

// Builds the recorder when session recording is on; may give none.
using SessionRecorderFactory = std::function<std::unique_ptr<SessionRecorder>()>;

}  // namespace corvane
