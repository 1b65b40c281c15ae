#include "corvane/audio/vad_model.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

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
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

class OpenCvVadSession final : public VadModelSession {
 public:
  explicit OpenCvVadSession(const fs::path& model) {
    // One inference thread, as the engine's other real-time work needs its
    // cores; the model is small enough that more threads only add hand-offs.
    cv::setNumThreads(1);
    net_ = cv::dnn::readNetFromONNX(model.string());
    net_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  }

  VadModelOutputs run(std::span<const float> input, std::span<const float, VAD_STATE_VALUES> state) override {
    if (input.size() != static_cast<std::size_t>(kInputSamples)) {
      throw std::invalid_argument("the voice-activity graph takes " + std::to_string(kInputSamples) + " samples, not " +
                                  std::to_string(input.size()));
    }
    // The Mats only view the caller's buffers; setInput copies them into the
    // network's own blobs.
    const int input_shape[] = {1, kInputSamples};
    const int state_shape[] = {2, 1, 128};
    net_.setInput(cv::Mat(2, input_shape, CV_32F, const_cast<float*>(input.data())), "input");
    net_.setInput(cv::Mat(3, state_shape, CV_32F, const_cast<float*>(state.data())), "state");
    std::vector<cv::Mat> outs;
    net_.forward(outs, std::vector<cv::String>{"output", "stateN"});
    if (outs.size() != 2 || outs[0].total() != 1 || outs[1].total() != VAD_STATE_VALUES ||
        outs[0].type() != CV_32F || outs[1].type() != CV_32F || !outs[1].isContinuous()) {
      throw std::runtime_error("the voice-activity graph did not return a probability and a state");
    }
    VadModelOutputs result;
    result.probability = outs[0].ptr<float>()[0];
    const float* next = outs[1].ptr<float>();
    std::copy(next, next + VAD_STATE_VALUES, result.state.begin());
    return result;
  }

 private:
  cv::dnn::Net net_;
};

}  // namespace

VadModelLocations VadModelLocations::engine() {
  VadModelLocations locations;
  locations.runtime_dir = engine_base_dir();
#ifdef CORVANE_DEV_MODELS_DIR
  locations.development_dir = CORVANE_DEV_MODELS_DIR;
#endif
  return locations;
}

std::unique_ptr<VadModelSession> open_opencv_vad_session(const fs::path& model) {
  return std::make_unique<OpenCvVadSession>(model);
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
  std::unique_ptr<VadModelSession> session = factory_(*path);
  std::lock_guard lock(state_lock_);
  session_ = std::move(session);
  logger().info("Silero VAD model loaded");
}

double SileroVad::process_chunk(std::span<const std::int16_t> audio_int16) {
  std::vector<float> row(VAD_CONTEXT_SAMPLES + audio_int16.size());
  std::transform(audio_int16.begin(), audio_int16.end(), row.begin() + VAD_CONTEXT_SAMPLES,
                 [](std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; });
  float probability = 0.0f;
  {
    std::lock_guard lock(state_lock_);
    if (!session_) throw std::logic_error("Call load() first");
    std::copy(context_.begin(), context_.end(), row.begin());
    const VadModelOutputs outputs = session_->run(row, state_);
    // Stored only after a successful run: a failed one leaves both as they
    // were.
    state_ = outputs.state;
    if (row.size() >= static_cast<std::size_t>(2 * VAD_CONTEXT_SAMPLES)) {
      std::copy(row.end() - VAD_CONTEXT_SAMPLES, row.end(), context_.begin());
    } else {
      // A frame shorter than the context shifts the old context along.
      std::vector<float> joined(context_.begin(), context_.end());
      joined.insert(joined.end(), row.begin() + VAD_CONTEXT_SAMPLES, row.end());
      std::copy(joined.end() - VAD_CONTEXT_SAMPLES, joined.end(), context_.begin());
    }
    probability = outputs.probability;
  }
  return static_cast<double>(probability);
}

void SileroVad::reset() {
  std::lock_guard lock(state_lock_);
  state_.fill(0.0f);
  context_.fill(0.0f);
}

void run_vad_inference_check(const fs::path& model_path) {
  std::unique_ptr<VadModelSession> session = open_opencv_vad_session(model_path);
  const std::vector<float> silence(static_cast<std::size_t>(kInputSamples), 0.0f);
  const std::array<float, VAD_STATE_VALUES> state = {};
  const VadModelOutputs outputs = session->run(silence, state);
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
