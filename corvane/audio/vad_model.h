#pragma once
// The Silero voice-activity model: one 32 ms frame of 16 kHz PCM in, a
// speech probability out. The model is recurrent: every call reads and
// replaces a hidden state and also sees the last 64 samples of the previous
// frame, so calls are order-dependent and a session start resets both. The
// graph is evaluated by our own forward pass (vad_native_session.h) on the
// calling thread; the wrapper, not the graph, keeps the context and the
// state between calls.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

// Relative path of the voice-activity model under the base folder.
inline constexpr const char* VAD_MODEL_RELATIVE_PATH = "models/silero_vad.onnx";

// One voice-activity frame at 16 kHz, its length in ms, and the samples of
// the previous frame fed ahead of it.
inline constexpr std::int64_t VAD_FRAME_SAMPLES = 512;
inline constexpr std::int64_t VAD_FRAME_DURATION_MS = 32;
inline constexpr std::int64_t VAD_CONTEXT_SAMPLES = 64;
inline constexpr std::size_t VAD_STATE_VALUES = 2 * 1 * 128;  // state tensor [2, 1, 128]

// The model file is missing from every place it is looked for.
class VadModelNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The model file was found but is not a readable model of the expected
// graph (truncated, other initializers or shapes).
class VadModelInvalid : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the model file is looked for, first existing file wins: under the
// folder of the running program (the installed layout and the build tree,
// which copies it there), then in the source tree's corvane/models/.
struct VadModelLocations {
  std::filesystem::path runtime_dir = {};      // holds models/silero_vad.onnx
  std::filesystem::path development_dir = {};  // holds silero_vad.onnx
  // The engine's base folder and the source tree this program was built from.
  static VadModelLocations engine();
};

// What one model run gives back.
struct VadModelOutputs {
  float probability = 0.0f;
  std::array<float, VAD_STATE_VALUES> state = {};
};

// One loaded model graph. `input` is the context followed by the scaled
// frame; `state` the recurrent state.
class VadModelSession {
 public:
  virtual ~VadModelSession() = default;
  virtual VadModelOutputs run(std::span<const float> input, std::span<const float, VAD_STATE_VALUES> state) = 0;
};

// Builds a session from a model file; throws when the file cannot be read
// as a model.
using VadSessionFactory = std::function<std::unique_ptr<VadModelSession>(const std::filesystem::path& model)>;

// The graph evaluated in plain C++ with the file's weights. The graph must
// have the inputs "input" [1, 576] and "state" [2, 1, 128], the outputs
// "output" and "stateN", and the converted model's operators and
// initializers; throws VadModelInvalid naming the path and what differs.
std::unique_ptr<VadModelSession> open_native_vad_session(const std::filesystem::path& model);

class SileroVad {
 public:
  explicit SileroVad(VadModelLocations locations = VadModelLocations::engine(),
                     VadSessionFactory factory = open_native_vad_session);
  ~SileroVad();
  SileroVad(const SileroVad&) = delete;
  SileroVad& operator=(const SileroVad&) = delete;

  // Finds the model file and builds a new session from it; state and
  // context are kept. Throws VadModelNotFound "silero_vad.onnx not found —
  // expected in corvane/models/" when no candidate exists, and the session
  // factory's error unchanged (the earlier session then stays).
  void load();
  // The first existing candidate, absolute; nothing when there is none.
  static std::optional<std::filesystem::path> bundled_model_path(const VadModelLocations& locations);

  // Scores one frame (the pipeline passes VAD_FRAME_SAMPLES samples). Throws
  // std::logic_error "Call load() first" before load. A failed run leaves
  // state and context as they were.
  double process_chunk(std::span<const std::int16_t> audio_int16);
  // State and context back to zeros.
  void reset();

 private:
  VadModelLocations locations_;
  VadSessionFactory factory_;
  std::unique_ptr<VadModelSession> session_;
  std::array<float, VAD_STATE_VALUES> state_ = {};
  std::array<float, VAD_CONTEXT_SAMPLES> context_ = {};
  std::vector<float> row_;  // the context and the scaled frame of the current run
  std::mutex state_lock_;
};

// The bundle self-test's check: loads the model at `model_path`, runs it
// once on a frame of silence and checks the outputs with check_vad_outputs.
// Throws the load failure or std::runtime_error.
void run_vad_inference_check(const std::filesystem::path& model_path);

// A model run is usable when it gave at least one output and every element
// of every output is finite; otherwise throws std::runtime_error "Bundled VAD
// model produced invalid output".
void check_vad_outputs(const std::vector<std::vector<float>>& outputs);

}  // namespace corvane
