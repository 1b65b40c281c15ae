/*
 * Locates the model file, builds a session from it and scores audio frames in sequence, feeding
 * the state and trailing samples of one run into the next. load() has to succeed before
 * process_chunk(), and reset() starts a new sequence without reloading. One mutex guards the
 * session, state, context and row buffer. The inference check at the end uses a session of its own
 * and touches none of these.
 */
#include "corvane/audio/vad_model.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/log.h"
#include "corvane/config/install_paths.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.vad");
  return log;
}

namespace fs = std::filesystem;

constexpr const char* kModelFile = "silero_vad.onnx";
constexpr int kInputSamples = VAD_CONTEXT_SAMPLES + VAD_FRAME_SAMPLES;

bool is_file(const fs::path& path) {
  // With the error code overload, a path that cannot be examined counts as no file instead of
  // throwing, so the search moves on to the next candidate.
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

VadModelLocations VadModelLocations::engine() {
  VadModelLocations locations;
  locations.runtime_dir = engine_base_dir();
#ifdef CORVANE_DEV_MODELS_DIR
  locations.development_dir = CORVANE_DEV_MODELS_DIR;
#endif
  return locations;
}

SileroVad::SileroVad(VadModelLocations locations, VadSessionFactory factory)
    : locations_(std::move(locations)), factory_(std::move(factory)) {}

SileroVad::~SileroVad() = default;

std::optional<fs::path> SileroVad::bundled_model_path(const VadModelLocations& locations) {
  if (!locations.runtime_dir.empty()) {
    const fs::path runtime = locations.runtime_dir / VAD_MODEL_RELATIVE_PATH;
    if (is_file(runtime)) return fs::absolute(runtime);
  }
  if (!locations.development_dir.empty()) {
    const fs::path development = locations.development_dir / kModelFile;
    std::error_code ec;
    if (is_file(development)) {
      // canonical() also resolves symbolic links; if that fails, the plain absolute path still
      // serves.
      const fs::path resolved = fs::canonical(development, ec);
      return ec ? fs::absolute(development) : resolved;
    }
  }
  return std::nullopt;
}

void SileroVad::load() {
  logger().info("Loading Silero VAD model...");
  const std::optional<fs::path> path = bundled_model_path(locations_);
  if (!path) throw VadModelNotFound("silero_vad.onnx not found \u2014 expected in corvane/models/");
  logger().info("Loading bundled VAD model: {}", path->string());
  // Built before the lock is taken, so frames can still be scored with the earlier session while
  // the file is read.
  std::unique_ptr<VadModelSession> session = factory_(*path);
  std::lock_guard lock(state_lock_);
  session_ = std::move(session);
  logger().info("Silero VAD model loaded");
}

double SileroVad::process_chunk(std::span<const std::int16_t> audio_int16) {
  float probability = 0.0f;
  {
    std::lock_guard lock(state_lock_);
    // Tested under the lock because load() swaps the session under the same one.
    if (!session_) throw std::logic_error("Call load() first");
    row_.resize(VAD_CONTEXT_SAMPLES + audio_int16.size());
    std::copy(context_.begin(), context_.end(), row_.begin());
    // Scales to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5.
    std::transform(audio_int16.begin(), audio_int16.end(), row_.begin() + VAD_CONTEXT_SAMPLES,
                   [](std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; });
    const VadModelOutputs outputs = session_->run(row_, state_);
    // Stored only after a successful run: a failed one leaves both as they
    // were.
    state_ = outputs.state;
    // True when the frame alone has 64 samples or more, so the new context comes wholly from it.
    if (row_.size() >= static_cast<std::size_t>(2 * VAD_CONTEXT_SAMPLES)) {
      std::copy(row_.end() - VAD_CONTEXT_SAMPLES, row_.end(), context_.begin());
    } else {
      // A frame shorter than the context shifts the old context along.
      std::vector<float> joined(context_.begin(), context_.end());
      // For a frame of 10 samples the joined 74 keep their last 64: 54 old context samples, then
      // the 10 new ones.
      joined.insert(joined.end(), row_.begin() + VAD_CONTEXT_SAMPLES, row_.end());
      std::copy(joined.end() - VAD_CONTEXT_SAMPLES, joined.end(), context_.begin());
    }
    probability = outputs.probability;
  }
  return static_cast<double>(probability);
}

void SileroVad::reset() {
  // Waits for a run in progress, which would otherwise store its state over the zeros.
  std::lock_guard lock(state_lock_);
  state_.fill(0.0f);
  context_.fill(0.0f);
}

void run_vad_inference_check(const fs::path& model_path) {
  std::unique_ptr<VadModelSession> session = open_native_vad_session(model_path);
  const std::vector<float> silence(static_cast<std::size_t>(kInputSamples), 0.0f);
  const std::array<float, VAD_STATE_VALUES> state = {};
  const VadModelOutputs outputs = session->run(silence, state);
  // The state goes in as a second output, so a NaN there fails the check even when the probability
  // is finite.
  check_vad_outputs({{outputs.probability}, std::vector<float>(outputs.state.begin(), outputs.state.end())});
}

void check_vad_outputs(const std::vector<std::vector<float>>& outputs) {
  bool ok = !outputs.empty();
  for (const auto& output : outputs) {
    for (float value : output) ok = ok && std::isfinite(value);
  }
  if (!ok) throw std::runtime_error("Bundled VAD model produced invalid output");
}

}  // namespace corvane
