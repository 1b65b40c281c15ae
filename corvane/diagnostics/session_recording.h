#pragma once
// The session recording as the audio hooks and the session stop use it: the
// sidecar's metadata record, and the recorder's writes and stop. The
// recorder itself, with the start of a recording, is SessionRecorder
// (corvane/diagnostics/session_recorder.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "base/task_group.h"

namespace corvane {

struct RecordingSavedEvent;

inline constexpr std::int64_t kRecordingPipelineSampleRate = 16000;

// Sidecar record of one session recording.
struct RecordingMetadata {
  std::string session_id = {};
  std::string file_name = {};
  std::string created_at = {};
  double duration_s = 0.0;
  std::int64_t sample_rate = kRecordingPipelineSampleRate;
  std::int64_t channels = 1;
  std::int64_t file_size_bytes = 0;
  std::int64_t total_samples = 0;

  bool operator==(const RecordingMetadata&) const = default;
};

// Keys in field order; the reader keeps a field's default for a missing or
// mistyped value.
void to_json(base::Json& json, const RecordingMetadata& value);
void from_json(const base::Json& json, RecordingMetadata& value);

// The five fields that `recording.saved` sends.
RecordingSavedEvent recording_saved_event(const RecordingMetadata& metadata);

// The sidecar of a recording: its path with the extension replaced by
// ".json".
std::filesystem::path sidecar_path_for(const std::filesystem::path& wav_path);

// A stopped recording whose file the writer still held when the stop's wait
// ran out (a stalled disk). The writer closes it when the disk lets it,
// measures it then and writes the sidecar; only from then on is the
// recording whole, to be reported and uploaded.
class RecordingClosing {
 public:
  virtual ~RecordingClosing() = default;
  // Runs `closed` once, with the metadata measured after the close: on the
  // writer's thread when it closes the file, or at once when it has.
  virtual void on_closed(std::function<void(const RecordingMetadata&)> closed) = 0;
};

// On the loop: the metadata once `closing`'s file is closed and its sidecar
// written. Throws the cancellation error when `token` is cancelled first.
boost::asio::awaitable<RecordingMetadata> recording_closed(std::shared_ptr<RecordingClosing> closing,
                                                           base::CancelToken token = {});

class SessionRecordingPort {
 public:
  virtual ~SessionRecordingPort() = default;

  virtual bool is_recording() const = 0;
  // The WAV file of the current (or last) recording; absent before any.
  virtual std::optional<std::filesystem::path> wav_path() const = 0;
  // A 16 kHz pipeline chunk; written only in the pipeline-rate mode.
  virtual void write(std::span<const std::int16_t> chunk) = 0;
  // A chunk before resampling and its rate; written only in the
  // capture-rate mode. Called from the capture thread.
  virtual void write_raw(std::span<const std::int16_t> chunk, std::int64_t sample_rate) = 0;
  // Closes the WAV, writes the sidecar and gives the metadata; absent when
  // it was not recording. When the writer cannot finish the file within the
  // stop's bound, the counts are those of the moment and the sidecar
  // follows the close: closing() then tells when.
  virtual std::optional<RecordingMetadata> stop() = 0;
  // The last stopped recording when that stop gave up waiting for the
  // writer; null when it found the file closed.
  virtual std::shared_ptr<RecordingClosing> closing() const { return nullptr; }
};

}  // namespace corvane
