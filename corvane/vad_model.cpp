#include "corvane/vad_model.h"

#include <cmath>
#include <stdexcept>

#include "platform/process/current_process.h"

namespace corvane {

std::filesystem::path engine_base_dir() {
  const std::filesystem::path exe = platform::process::executable_path();
  if (!exe.empty()) return exe.parent_path();
  // The system cannot name the program file: fall back to the working folder.
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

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
