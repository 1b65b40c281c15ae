#pragma once
// What the voice-activity model layer offers before its inference code
// arrives: whether the model runtime is part of this build, and the check of
// a model run's outputs.
#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// Relative path of the voice-activity model under the base folder.
inline constexpr const char* VAD_MODEL_RELATIVE_PATH = "models/silero_vad.onnx";

// Loads ONNX Runtime, the model's runtime; throws std::runtime_error with
// the load failure when it cannot be loaded. This build does not include the
// runtime, so the load always fails.
void load_vad_runtime();

// Runs the model at `model_path` once on silence (CPU only) and checks its
// outputs with check_vad_outputs. Needs the runtime: without it, throws the
// load failure of load_vad_runtime.
void run_vad_inference_check(const std::filesystem::path& model_path);

// A model run is usable when it gave at least one output and every element
// of every output is finite; otherwise throws std::runtime_error "Bundled VAD
// model produced invalid output".
void check_vad_outputs(const std::vector<std::vector<float>>& outputs);

}  // namespace corvane
