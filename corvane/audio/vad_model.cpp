#include "corvane/audio/vad_model.h"

#include <cmath>
#include <stdexcept>

namespace corvane {

void load_vad_runtime() {
  throw std::runtime_error("ONNX Runtime could not be loaded: this engine build does not include it");
}

void run_vad_inference_check(const std::filesystem::path& /*model_path*/) { load_vad_runtime(); }

void check_vad_outputs(const std::vector<std::vector<float>>& outputs) {
  bool ok = !outputs.empty();
  for (const auto& output : outputs) {
    for (float value : output) ok = ok && std::isfinite(value);
  }
  if (!ok) throw std::runtime_error("Bundled VAD model produced invalid output");
}

}  // namespace corvane
