#include "corvane/diagnostics/session_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "corvane/audio/config.h"
#include "corvane/config/config.h"
#include "corvane/config/engine_log.h"
#include "corvane/config/user_paths.h"
#include "corvane/diagnostics/wav_format.h"
#include "platform/env/environment.h"
#include "platform/files/private_files.h"

namespace corvane {
namespace {

const base::log::Logger& recorder_log() {
  static const base::log::Logger log(std::string_view("corvane.recorder"));
  return log;
}

constexpr std::string_view kFileStem = "tarvik_dareduziv_audio_";

bool is_recordable_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

class DiskRecordingFile final : public RecordingFile {
 public:
  explicit DiskRecordingFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
    // A file of that name from before keeps its mode through the truncation.
    if (::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) {
      const int error = errno;
      ::close(std::exchange(fd_, -1));
      throw std::system_error(error, std::generic_category(), "cannot restrict the access to " + path.string());
    }
  }
  ~DiskRecordingFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DiskRecordingFile(const DiskRecordingFile&) = delete;
  DiskRecordingFile& operator=(const DiskRecordingFile&) = delete;

  void write_at(std::uint64_t offset, std::span<const char> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::system_error(n < 0 ? errno : ENOSPC, std::generic_category(), "write");
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
    }
  }
  void close() override {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "close");
  }

 private:
  int fd_;
};

// A stop that gave up waiting for the writer: completed by the writer once
// it has closed the file and written the sidecar.
class PendingClose final : public RecordingClosing {
 public:
  void on_closed(std::function<void(const RecordingMetadata&)> closed) override {
    std::unique_lock lock(mutex_);
    if (!metadata_) {
      waiting_.push_back(std::move(closed));
      return;
    }
    const RecordingMetadata metadata = *metadata_;
    lock.unlock();
    closed(metadata);
  }
  void complete(const RecordingMetadata& metadata) {
    std::vector<std::function<void(const RecordingMetadata&)>> waiting;
    {
      std::lock_guard lock(mutex_);
      metadata_ = metadata;
      waiting = std::exchange(waiting_, {});
    }
    for (auto& closed : waiting) {
      try {
        closed(metadata);
      } catch (...) {
        recorder_log().debug("Recording close listener raised");
      }
    }
  }

 private:
  std::mutex mutex_;
  std::optional<RecordingMetadata> metadata_;
  std::vector<std::function<void(const RecordingMetadata&)>> waiting_;
};

// One recording as the writer thread sees it. The writer alone touches the
// file; stop reads the counts, final once `finished` (under the recorder's
// lock), and as they stand when the writer is held up. When stop gives up
// waiting it leaves `pending` and its own fields in `stopped` (under the
// lock): the writer then measures, writes the sidecar and completes it.
struct Take {
  std::unique_ptr<RecordingFile> file;
  std::filesystem::path wav_path;
  std::filesystem::path sidecar_path;
  std::int64_t rate = 0;
  std::uint64_t max_data_bytes = 0;
  std::uint64_t data_bytes = 0;
  std::atomic<std::int64_t> total_samples{0};
  bool at_limit = false;
  bool finished = false;  // closed by the writer: counts are final
  std::shared_ptr<PendingClose> pending;
  RecordingMetadata stopped;
};

struct Job {
  std::shared_ptr<Take> take;
  std::vector<std::int16_t> samples;
  bool close = false;
};

// One recording left in the folder: its WAV and sidecar (either may be
// missing), their bytes and the later of their times.
struct KeptRecording {
  std::filesystem::path wav;
  std::filesystem::path sidecar;
  std::uint64_t bytes = 0;
  std::filesystem::file_time_type written = std::filesystem::file_time_type::min();
  bool has_wav = false;
  bool has_sidecar = false;
};

// The folder's recordings, oldest first.
std::vector<KeptRecording> kept_recordings(const std::filesystem::path& dir) {
  std::map<std::string, KeptRecording> by_stem;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::filesystem::path& path = entry.path();
    const std::string extension = path.extension().string();
    std::error_code entry_ec;
    if (!path.filename().string().starts_with(kFileStem) || (extension != ".wav" && extension != ".json") ||
        !entry.is_regular_file(entry_ec)) {
      continue;
    }
    KeptRecording& kept = by_stem[path.stem().string()];
    kept.wav = dir / (path.stem().string() + ".wav");
    kept.sidecar = sidecar_path_for(kept.wav);
    (extension == ".wav" ? kept.has_wav : kept.has_sidecar) = true;
    const std::uintmax_t size = entry.file_size(entry_ec);
    if (!entry_ec) kept.bytes += size;
    const auto written = entry.last_write_time(entry_ec);
    if (!entry_ec) kept.written = std::max(kept.written, written);
  }
  std::vector<KeptRecording> kept;
  for (auto& [stem, recording] : by_stem) kept.push_back(std::move(recording));
  std::stable_sort(kept.begin(), kept.end(),
                   [](const KeptRecording& a, const KeptRecording& b) { return a.written < b.written; });
  return kept;
}

std::uint32_t le32_of(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

class QueuedSessionRecorder final : public SessionRecorder {
 public:
  explicit QueuedSessionRecorder(SessionRecorderOptions options) : options_(std::move(options)) {
    if (options_.recordings_dir.empty()) options_.recordings_dir = default_recordings_dir();
    if (!options_.open_file) options_.open_file = open_disk_recording_file;
    if (!options_.clock) options_.clock = [] { return std::chrono::system_clock::now(); };
    if (options_.max_data_bytes == 0 || options_.max_data_bytes > kWavMaxDataBytes) {
      options_.max_data_bytes = kWavMaxDataBytes;
    }
    options_.queue_chunks = std::max<std::size_t>(options_.queue_chunks, 1);
    record_rate_ = options_.capture_rate_mode ? options_.default_capture_rate : kRecordingPipelineSampleRate;
    tidy_folder();
    writer_ = std::thread([this] { write_loop(); });
  }

  ~QueuedSessionRecorder() override {
    if (is_recording()) stop();
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    wake_writer_.notify_all();
    writer_.join();
  }
  QueuedSessionRecorder(const QueuedSessionRecorder&) = delete;
  QueuedSessionRecorder& operator=(const QueuedSessionRecorder&) = delete;

  std::filesystem::path start(const std::string& session_id, std::int64_t capture_rate) override {
    if (is_recording()) {
      recorder_log().warning("Already recording session {}, stopping first", session_id_);
      stop();
    }
    if (!is_recordable_id(session_id)) {
      throw std::invalid_argument("session id is not safe for a file name");
    }
    std::int64_t rate = record_rate_;
    if (options_.capture_rate_mode && capture_rate > 0) rate = capture_rate;
    platform::files::make_private_folder(options_.recordings_dir);
    // Room for this one within the bounds.
    remove_beyond_bounds(1);
    const std::filesystem::path wav = free_wav_path(session_id);
    if (rate <= 0) throw std::invalid_argument("record rate must be positive");
    auto take = std::make_shared<Take>();
    take->file = options_.open_file(wav);
    take->wav_path = wav;
    take->sidecar_path = sidecar_path_for(wav);
    take->rate = rate;
    take->max_data_bytes = options_.max_data_bytes;
    const auto header = wav_header(rate, 0);
    take->file->write_at(0, header);
    record_rate_ = rate;
    session_id_ = session_id;
    wav_path_ = wav;
    {
      std::lock_guard lock(mutex_);
      take_ = std::move(take);
      dropped_ = 0;
      recording_ = true;
    }
    recorder_log().info("Recording started: {} @ {} Hz (capture_rate_mode={})", wav.filename().string(), rate,
                        options_.capture_rate_mode ? "True" : "False");
    return wav;
  }

  void set_file_in_use(FileInUse in_use) override { in_use_ = std::move(in_use); }

  bool is_recording() const override {
    std::lock_guard lock(mutex_);
    return recording_;
  }
  std::optional<std::filesystem::path> wav_path() const override { return wav_path_; }

  void write(std::span<const std::int16_t> chunk) override {
    if (!options_.capture_rate_mode) enqueue(chunk);
  }
  void write_raw(std::span<const std::int16_t> chunk, std::int64_t) override {
    if (options_.capture_rate_mode) enqueue(chunk);
  }

  std::optional<RecordingMetadata> stop() override {
    std::shared_ptr<Take> take;
    std::int64_t dropped = 0;
    {
      std::lock_guard lock(mutex_);
      if (!recording_) return std::nullopt;
      recording_ = false;
      take = std::exchange(take_, nullptr);
      queue_.push_back(Job{.take = take, .samples = {}, .close = true});
    }
    wake_writer_.notify_all();
    RecordingMetadata metadata;
    metadata.session_id = session_id_;
    metadata.file_name = take->wav_path.filename().string();
    metadata.created_at = utc_timestamp(options_.clock());
    metadata.sample_rate = take->rate;
    metadata.channels = 1;
    bool closed = true;
    {
      std::unique_lock lock(mutex_);
      if (!finished_.wait_for(lock, options_.drain_bound, [&] { return take->finished; })) {
        // The writer is held up by the disk: what is still queued for this
        // recording is given up, and the writer finishes the stop once it
        // has closed the file, measuring it then.
        const auto stale = std::remove_if(queue_.begin(), queue_.end(), [&](const Job& job) {
          return job.take == take && !job.close;
        });
        dropped_ += std::distance(stale, queue_.end());
        queue_.erase(stale, queue_.end());
        take->pending = std::make_shared<PendingClose>();
        take->stopped = metadata;
        closing_paths_.insert(take->wav_path);
        closed = false;
      }
      dropped = dropped_;
    }
    closing_ = closed ? nullptr : take->pending;
    if (!closed) {
      recorder_log().warning("Recording writer did not finish {} within {} ms; its sidecar follows the close",
                             metadata.file_name, options_.drain_bound.count());
    }
    if (dropped > 0) recorder_log().warning("Recording dropped {} audio chunks (writer behind)", dropped);
    if (closed) return finish_stop(*take, std::move(metadata));
    // As the file stands; the sidecar is written once it is closed.
    metadata.total_samples = take->total_samples;
    metadata.duration_s = recording_duration_s(metadata.total_samples, take->rate);
    metadata.file_size_bytes = file_size_of(take->wav_path);
    return metadata;
  }

  std::shared_ptr<RecordingClosing> closing() const override { return closing_; }

 private:
  void enqueue(std::span<const std::int16_t> chunk) {
    if (chunk.empty()) return;
    {
      std::lock_guard lock(mutex_);
      if (!recording_) return;
      if (queue_.size() >= options_.queue_chunks) {
        ++dropped_;
        return;
      }
      queue_.push_back(Job{.take = take_, .samples = {chunk.begin(), chunk.end()}, .close = false});
    }
    wake_writer_.notify_one();
  }

  static std::int64_t file_size_of(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
  }

  // The closed file's counts and size into `metadata`, the sidecar, the
  // stop's lines. Once the writer has closed the take's file.
  RecordingMetadata finish_stop(const Take& take, RecordingMetadata metadata) {
    metadata.total_samples = take.total_samples;
    metadata.duration_s = recording_duration_s(metadata.total_samples, take.rate);
    metadata.file_size_bytes = file_size_of(take.wav_path);
    write_sidecar(take.sidecar_path, metadata);
    recorder_log().info("Recording stopped: {} ({:.1f}s, {} samples @ {} Hz, {:.1f} KB)", metadata.file_name,
                        metadata.duration_s, metadata.total_samples, take.rate,
                        static_cast<double>(metadata.file_size_bytes) / 1024.0);
    return metadata;
  }

  // The id's own name, unless an upload still holds that recording or the
  // writer still closes it; then the first of "<stem>_2", "<stem>_3", ...
  // that none holds.
  std::filesystem::path free_wav_path(const std::string& session_id) const {
    const std::string stem = std::string(kFileStem) + session_id;
    std::set<std::filesystem::path> closing;
    {
      std::lock_guard lock(mutex_);
      closing = closing_paths_;
    }
    const auto held = [&](const std::filesystem::path& wav) {
      return closing.contains(wav) || (in_use_ && (in_use_(wav) || in_use_(sidecar_path_for(wav))));
    };
    std::filesystem::path wav = options_.recordings_dir / (stem + ".wav");
    for (int n = 2; held(wav); ++n) {
      if (n > kMaxRenames) throw std::runtime_error("every recording name for the session is being uploaded");
      wav = options_.recordings_dir / (stem + "_" + std::to_string(n) + ".wav");
    }
    if (wav.filename().string() != stem + ".wav") {
      recorder_log().info("Recording of session {} is still uploading; recording to {}", session_id,
                          wav.filename().string());
    }
    return wav;
  }

  static void write_sidecar(const std::filesystem::path& path, const RecordingMetadata& metadata) {
    try {
      // Made owner-only before a byte of it is written.
      platform::files::make_private_file(path, platform::files::IfMissing::create);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << sidecar_text(metadata);
      out.close();
      if (!out) throw std::system_error(errno, std::generic_category(), path.string());
    } catch (const std::exception& e) {
      recorder_log().error("Failed to write recording metadata: {}", e.what());
    }
  }

  void write_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_writer_.wait(lock, [&] { return quitting_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (job.close) {
        finish(*job.take);
      } else {
        append(*job.take, job.samples);
      }
      lock.lock();
      if (!job.close) continue;
      job.take->finished = true;
      finished_.notify_all();
      // A stop that gave up waiting is finished here, the file closed.
      if (const std::shared_ptr<PendingClose> pending = job.take->pending) {
        lock.unlock();
        const RecordingMetadata metadata = finish_stop(*job.take, job.take->stopped);
        lock.lock();
        closing_paths_.erase(job.take->wav_path);
        lock.unlock();
        pending->complete(metadata);
        lock.lock();
      }
    }
  }

  // At construction, before the writer runs: the folder made owner-only
  // again, the recordings an interrupted engine left completed, and the
  // bounds kept. A folder that cannot be read is left for the first start
  // to report.
  void tidy_folder() {
    std::error_code ec;
    if (!std::filesystem::is_directory(options_.recordings_dir, ec)) return;
    try {
      platform::files::make_private_folder(options_.recordings_dir);
      for (const KeptRecording& kept : kept_recordings(options_.recordings_dir)) {
        platform::files::make_private_file(kept.wav, platform::files::IfMissing::skip);
        platform::files::make_private_file(kept.sidecar, platform::files::IfMissing::skip);
        if (kept.has_wav && !kept.has_sidecar) complete_interrupted(kept.wav);
      }
      remove_beyond_bounds(0);
    } catch (const std::exception& e) {
      recorder_log().warning("Recordings folder could not be tidied: {}", e.what());
    }
  }

  // A WAV whose session ended without its stop (the engine was killed):
  // its header's sizes are made those of the audio on disk and it gets its
  // sidecar; a file that is not a readable WAV is removed.
  void complete_interrupted(const std::filesystem::path& wav) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(wav, ec);
    std::string header(kWavHeaderBytes, '\0');
    {
      std::ifstream in(wav, std::ios::binary);
      in.read(header.data(), static_cast<std::streamsize>(header.size()));
      if (static_cast<std::size_t>(in.gcount()) != header.size()) ec = std::make_error_code(std::errc::io_error);
    }
    const std::int64_t rate = ec ? 0 : le32_of(header, 24);
    if (ec || header.compare(0, 4, "RIFF") != 0 || header.compare(8, 8, "WAVEfmt ") != 0 ||
        header.compare(36, 4, "data") != 0 || rate <= 0) {
      std::filesystem::remove(wav, ec);
      recorder_log().warning("Removed {}: an interrupted session left it unreadable", wav.filename().string());
      return;
    }
    const std::uint64_t data = std::min<std::uint64_t>((size - kWavHeaderBytes) & ~std::uint64_t{1}, kWavMaxDataBytes);
    {
      std::fstream file(wav, std::ios::binary | std::ios::in | std::ios::out);
      const auto riff = le32(static_cast<std::uint32_t>(36 + data));
      const auto bytes = le32(static_cast<std::uint32_t>(data));
      file.seekp(kWavRiffSizeOffset);
      file.write(riff.data(), riff.size());
      file.seekp(kWavDataSizeOffset);
      file.write(bytes.data(), bytes.size());
    }
    RecordingMetadata metadata;
    const std::string stem = wav.stem().string();
    metadata.session_id = stem.substr(kFileStem.size());
    metadata.file_name = wav.filename().string();
    const auto written = std::filesystem::last_write_time(wav, ec);
    metadata.created_at = utc_timestamp(
        ec ? options_.clock()
           : std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
    metadata.sample_rate = rate;
    metadata.channels = 1;
    metadata.total_samples = static_cast<std::int64_t>(data / 2);
    metadata.duration_s = recording_duration_s(metadata.total_samples, rate);
    metadata.file_size_bytes = static_cast<std::int64_t>(size);
    write_sidecar(sidecar_path_for(wav), metadata);
    recorder_log().info("Recording left by an interrupted session completed: {} ({:.1f}s)", metadata.file_name,
                        metadata.duration_s);
  }

  // Removes the oldest recordings that nothing holds until the folder is
  // within its bounds with `reserve` recordings more.
  void remove_beyond_bounds(std::size_t reserve) {
    const std::vector<KeptRecording> kept = kept_recordings(options_.recordings_dir);
    std::size_t count = kept.size();
    std::uint64_t bytes = 0;
    for (const KeptRecording& k : kept) bytes += k.bytes;
    const std::size_t keep = options_.keep_recordings == 0 ? std::numeric_limits<std::size_t>::max()
                             : options_.keep_recordings > reserve ? options_.keep_recordings - reserve
                                                                  : 0;
    std::set<std::filesystem::path> closing;
    {
      std::lock_guard lock(mutex_);
      closing = closing_paths_;
    }
    std::size_t removed = 0;
    for (const KeptRecording& k : kept) {
      if (count <= keep && (options_.keep_bytes == 0 || bytes <= options_.keep_bytes)) break;
      if (closing.contains(k.wav) || (in_use_ && (in_use_(k.wav) || in_use_(k.sidecar)))) continue;
      std::error_code ec;
      std::filesystem::remove(k.wav, ec);
      std::filesystem::remove(k.sidecar, ec);
      --count;
      bytes -= k.bytes;
      ++removed;
    }
    if (removed > 0) {
      recorder_log().info("Removed {} older recordings kept on this machine ({} left, {:.1f} MB)", removed, count,
                          static_cast<double>(bytes) / (1024.0 * 1024.0));
    }
  }

  // Runs on the writer thread only.
  void append(Take& take, std::span<const std::int16_t> samples) {
    if (!take.file || take.at_limit) return;
    std::uint64_t bytes = samples.size() * 2;
    if (take.data_bytes + bytes > take.max_data_bytes) {
      bytes = (take.max_data_bytes - take.data_bytes) & ~std::uint64_t{1};
      take.at_limit = true;
      recorder_log().warning("Recording reached the WAV size limit ({} bytes of audio): later audio is not recorded",
                             take.max_data_bytes);
    }
    if (bytes == 0) return;
    std::vector<char> data(bytes);
    for (std::size_t i = 0; i < bytes / 2; ++i) {
      const auto sample = static_cast<std::uint16_t>(samples[i]);
      data[2 * i] = static_cast<char>(sample & 0xff);
      data[2 * i + 1] = static_cast<char>(sample >> 8);
    }
    try {
      take.file->write_at(kWavHeaderBytes + take.data_bytes, data);
      const std::uint64_t grown = take.data_bytes + bytes;
      take.file->write_at(kWavRiffSizeOffset, le32(static_cast<std::uint32_t>(36 + grown)));
      take.file->write_at(kWavDataSizeOffset, le32(static_cast<std::uint32_t>(grown)));
      take.data_bytes = grown;
      take.total_samples += static_cast<std::int64_t>(bytes / 2);
    } catch (const std::exception& e) {
      // One line per failing chunk; the chunk is left out of the count.
      recorder_log().error("Failed to write audio chunk to WAV: {}", e.what());
    }
  }

  void finish(Take& take) {
    if (!take.file) return;
    try {
      take.file->close();
    } catch (const std::exception& e) {
      recorder_log().error("Failed to close WAV writer: {}", e.what());
    }
    take.file.reset();
  }

  static constexpr int kMaxRenames = 1000;

  SessionRecorderOptions options_;
  FileInUse in_use_;
  std::int64_t record_rate_ = kRecordingPipelineSampleRate;
  std::string session_id_;
  std::optional<std::filesystem::path> wav_path_;
  std::shared_ptr<PendingClose> closing_;  // the last stop's, when it gave up waiting

  mutable std::mutex mutex_;
  std::condition_variable wake_writer_;
  std::condition_variable finished_;
  std::deque<Job> queue_;
  std::shared_ptr<Take> take_;
  std::set<std::filesystem::path> closing_paths_;  // files the writer still closes for a stop
  bool recording_ = false;
  bool quitting_ = false;
  std::int64_t dropped_ = 0;
  std::thread writer_;
};

}  // namespace

std::unique_ptr<RecordingFile> open_disk_recording_file(const std::filesystem::path& path) {
  return std::make_unique<DiskRecordingFile>(path);
}

SessionRecorderOptions session_recorder_options(const platform::env::Environment& env,
                                                const audio::AudioConfig& audio) {
  SessionRecorderOptions options;
  options.capture_rate_mode = env_bool(env, "RECORD_AT_CAPTURE_RATE", false);
  options.default_capture_rate = audio.audio_capture_rate;
  options.recordings_dir = default_recordings_dir(UserPathInputs{.environ = env.snapshot(), .platform = {}, .home = {}});
  return options;
}

std::unique_ptr<SessionRecorder> make_session_recorder(SessionRecorderOptions options) {
  return std::make_unique<QueuedSessionRecorder>(std::move(options));
}

}  // namespace corvane
