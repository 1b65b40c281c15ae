#pragma once
// Judging a freshly opened microphone stream before dictation relies on it.
// A stream that opens without error can still deliver no callbacks, pure
// zeros (the driver rejected the format, or the wrong endpoint opened), or a
// flat constant signal (format mismatch, DC offset). Live validation watches
// the first blocks of an ordinary stream, which the capture callback buffers
// into a LiveValidationState; the exclusive probe runs a short stream of its
// own and judges its peak level.
//
// Once a live stream passes, its buffered audio is replayed into the ring
// ahead of every live block: the switch to live and the taking of the replay
// list are one step under the state's lock, and live blocks that arrive
// while the replay is being written are held back and delivered after it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/audio/audio_host.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

using PcmBlock = std::vector<std::int16_t>;

// PortAudio's callback status flags (PaStreamCallbackFlags bits).
using CallbackStatus = platform::portaudio::StreamStatus;
using platform::portaudio::STATUS_INPUT_OVERFLOW;
using platform::portaudio::STATUS_INPUT_UNDERFLOW;
using platform::portaudio::STATUS_OUTPUT_OVERFLOW;
using platform::portaudio::STATUS_OUTPUT_UNDERFLOW;
using platform::portaudio::STATUS_PRIMING_OUTPUT;

// A stream's block handler: interleaved 16-bit frames, the frame count and
// the status flags, on the host's callback thread.
using StreamBlockCallback = platform::portaudio::InputCallback;

// Opens a stopped input stream on `device` (absent: the default input) with
// the capture's current settings and the given handler.
using StreamOpener = std::function<std::unique_ptr<platform::portaudio::InputStream>(std::optional<int> device,
                                                                                    StreamBlockCallback callback)>;

// The names of the set flags, in PortAudio's order, joined by ", ":
// "input overflow", "input underflow, input overflow"... Empty for none.
std::string callback_status_text(CallbackStatus status);

// Root mean square of the samples scaled to +-1 (each divided by 32768).
double block_energy(std::span<const std::int16_t> samples);

inline constexpr int EXCLUSIVE_PROBE_MIN_PEAK = 100;
inline constexpr double EXCLUSIVE_PROBE_SECONDS = 0.2;
inline constexpr double HEALTH_ZERO_CALLBACK_TIMEOUT_SECONDS = 0.1;
// On Linux the capture reaches the sound server (PulseAudio, or PipeWire's
// server for it) through ALSA's plugin. A server that has been running
// hands a new stream its first block one block after the start (about
// 35 ms for a 32 ms block); one that has just started, as a socket-activated
// server does for its first client, holds the first capture back until its
// first cycle ends, up to its 2 s default latency. A stream is judged to
// deliver nothing only after that.
inline constexpr double SOUND_SERVER_ZERO_CALLBACK_TIMEOUT_SECONDS = 2.5;
inline constexpr double HEALTH_PROBE_SECONDS = 0.3;
inline constexpr double HEALTH_WAIT_STEP_SECONDS = 0.02;
inline constexpr std::size_t HEALTH_MIN_FRAMES_FOR_CV = 3;
inline constexpr double HEALTH_MIN_CV = 0.05;
inline constexpr double HEALTH_SUSPICIOUS_ENERGY_FLOOR = 0.01;

enum class StreamHealthDecision { need_more, zero_callbacks, all_zeros, low_cv, pass };
// "need_more", "zero_callbacks", "all_zeros", "low_cv", "pass".
std::string_view wire_value(StreamHealthDecision decision);

// Peak and RMS over blocks taken together, in 16-bit sample units.
struct BlockLevels {
  int peak = 0;
  double rms = 0.0;
  std::size_t samples = 0;
};
BlockLevels measure_blocks(const std::vector<PcmBlock>& blocks);

// Mean, population standard deviation and their ratio (0 when the mean is
// not positive).
struct EnergyStats {
  double mean = 0.0;
  double std_dev = 0.0;
  double cv = 0.0;
};
EnergyStats energy_stats(std::span<const double> energies);

// The classification of the audio buffered so far. With
// `allow_undecided_pass` false an undecided case gives need_more; once three
// energies are buffered and a sample is non-zero the answer is final.
StreamHealthDecision assess_live_stream_health(const std::vector<PcmBlock>& collected_raw,
                                               std::span<const double> frame_energies, bool allow_undecided_pass);

// One block that arrived while the replay was being written, kept for the
// live path.
struct HeldBlock {
  PcmBlock mono;
  CallbackStatus status = 0;
};

// The record that one validating stream's callback (one handler per
// record) fills and the validator
// reads. Every field is guarded by `lock`; `blocks_collected` counts the
// buffered blocks, so the validator waits for the next one rather than
// re-reading an unchanged record.
struct LiveValidationState {
  // Where audio goes once the stream passes: a buffered 16 kHz block of the
  // replay (conditioned and written into the ring), and a held-back block
  // (the whole live path). The capture callback sets both before the stream
  // starts.
  using ReplaySink = std::function<void(PcmBlock pipeline_block)>;
  using LiveSink = std::function<void(HeldBlock block)>;

  std::mutex lock;
  std::condition_variable block_arrived;
  bool active = false;
  bool replaying = false;  // live blocks are held back until the replay is written
  std::uint64_t blocks_collected = 0;
  std::vector<PcmBlock> raw_chunks;       // mono at the capture rate
  std::vector<PcmBlock> pipeline_chunks;  // the same at 16 kHz
  std::vector<double> frame_energies;
  std::vector<std::string> errors;
  std::vector<HeldBlock> held_back;
  ReplaySink replay;
  LiveSink live;
};

// Marks the state live and delivers its buffered audio: the replay list in
// buffering order, then every live block held back meanwhile, after which
// live blocks flow straight from the callback. Gives the number of blocks
// replayed. The replay runs on the caller's thread.
std::size_t activate_and_replay(LiveValidationState& state);

// Time for the validator and the probe; tests advance it themselves.
class ValidationClock {
 public:
  virtual ~ValidationClock() = default;
  virtual double now_s() = 0;
  // Returns once the state has collected more than `seen` blocks, or after
  // `timeout_s`.
  virtual void wait_for_block(LiveValidationState& state, std::uint64_t seen, double timeout_s) = 0;
  virtual void sleep(double seconds) = 0;
};
// The steady clock and real waits.
ValidationClock& steady_validation_clock();

struct LiveValidationRequest {
  std::optional<int> device;  // for log lines only
  std::int64_t capture_rate = 0;
  // The same-microphone MME fallback accepts a flat signal.
  bool allow_low_cv_pass = false;
  ValidationClock* clock = nullptr;  // steady_validation_clock() when null
  // How long a stream may take for its first block (zero_callback_timeout_s).
  double zero_callback_timeout_s = HEALTH_ZERO_CALLBACK_TIMEOUT_SECONDS;
};

// The first block's deadline on `host`: the sound server's on Linux,
// HEALTH_ZERO_CALLBACK_TIMEOUT_SECONDS elsewhere.
double zero_callback_timeout_s(const AudioHost& host);

struct LiveValidationResult {
  bool accepted = false;
  // The rejecting decision ("zero_callbacks", "all_zeros", "low_cv");
  // absent on acceptance.
  std::optional<std::string> failure;
  StreamHealthDecision decision = StreamHealthDecision::need_more;
};

// Waits for the stream's first blocks (the request's time for a first
// callback, then until 0.3 s after the start) and decides; on acceptance the state is live and its buffered audio
// replayed. Errors of the replay reach the caller.
LiveValidationResult validate_live_stream_health(LiveValidationState& state, const LiveValidationRequest& request);

struct ExclusiveProbeRequest {
  std::optional<int> device;
  std::int64_t capture_rate = 16000;
  std::size_t channels = 1;
  StreamOpener open_stream;
  ValidationClock* clock = nullptr;  // steady_validation_clock() when null
};

struct ExclusiveProbeResult {
  bool passed = false;
  std::vector<PcmBlock> chunks;  // 16 kHz mono, arrival order, not conditioned; empty on failure
};

// Opens a short stream, collects 0.2 s and passes it when its peak reaches
// EXCLUSIVE_PROBE_MIN_PEAK. The stream is closed on every path. Raises
// nothing of its own.
ExclusiveProbeResult probe_exclusive_stream(const ExclusiveProbeRequest& request);

}  // namespace corvane::audio
