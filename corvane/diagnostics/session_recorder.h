#pragma once
// The session recorder: one recording per session, opened by the session
// start after the microphone and the recognition socket (a storage failure
// fails the start), fed by the audio hooks and closed by the stop's first
// phase. The writes and the stop are the SessionRecordingPort the audio feed
// and the stop use (corvane/diagnostics/session_recording.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "corvane/audio/config.h"
#include "corvane/diagnostics/session_recording.h"

namespace platform::env {
class Environment;
}

namespace corvane {

class SessionRecorder : public SessionRecordingPort {
 public:
  // Creates the session's recording file and returns its path. Throws when
  // the storage cannot be prepared (a std::system_error carries its errno).
  // `capture_rate` is the rate the microphone was opened at, used when the
  // recorder records at the capture rate.
  virtual std::filesystem::path start(const std::string& session_id, std::int64_t capture_rate) = 0;
  // Tells the recorder which files are still being uploaded: a start never
  // truncates one, it records under the next free name instead.
  using FileInUse = std::function<bool(const std::filesystem::path&)>;
  virtual void set_file_in_use(FileInUse in_use) = 0;
};

// Builds the recorder when session recording is on; may give none.
using SessionRecorderFactory = std::function<std::unique_ptr<SessionRecorder>()>;

// The open file of a recording, written at offsets; throws
// std::system_error when the disk refuses.
class RecordingFile {
 public:
  virtual ~RecordingFile() = default;
  virtual void write_at(std::uint64_t offset, std::span<const char> bytes) = 0;
  virtual void close() = 0;
};
using OpenRecordingFile = std::function<std::unique_ptr<RecordingFile>(const std::filesystem::path&)>;
// Creates or truncates the file (POSIX descriptor).
std::unique_ptr<RecordingFile> open_disk_recording_file(const std::filesystem::path& path);

struct SessionRecorderOptions {
  std::filesystem::path recordings_dir = {};
  // Record the microphone's own audio (write_raw) instead of the 16 kHz
  // pipeline (write).
  bool capture_rate_mode = false;
  // The record rate in the capture-rate mode until a start gives one.
  std::int64_t default_capture_rate = kRecordingPipelineSampleRate;
  // Chunks waiting for the writer thread; more are dropped and counted.
  std::size_t queue_chunks = 512;
  // How long stop waits for the writer to finish the file.
  std::chrono::milliseconds drain_bound{2000};
  // Sample bytes per file; the WAV format's own ceiling unless a test
  // lowers it.
  std::uint64_t max_data_bytes = 0;
  OpenRecordingFile open_file = {};
  std::function<std::chrono::system_clock::time_point()> clock = {};
  // What may stay on the machine: recordings that were not uploaded (no
  // upload address, a failed upload) beyond either bound are removed,
  // oldest first, when the recorder is built and when a recording starts.
  // A file still uploading or being written is never touched. 0: no bound
  // of that kind.
  std::size_t keep_recordings = 20;
  std::uint64_t keep_bytes = 512ull * 1024 * 1024;
};

// RECORD_AT_CAPTURE_RATE and the recordings folder from `env`; the capture
// rate of the engine's audio settings.
SessionRecorderOptions session_recorder_options(const platform::env::Environment& env,
                                                const audio::AudioConfig& audio);

// The recorder over a writer thread: the audio hooks hand chunks to a
// bounded queue and never wait on the disk. The recordings folder and its
// files are the user's alone (0700 and 0600). When it is built it finishes
// what an interrupted engine left: a WAV without its sidecar gets one,
// measured from the file, or is removed when it is not a readable WAV.
std::unique_ptr<SessionRecorder> make_session_recorder(SessionRecorderOptions options);

}  // namespace corvane
