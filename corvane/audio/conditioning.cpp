#include "corvane/audio/conditioning.h"

#include <stdexcept>
#include <system_error>

#include "base/json.h"
#include "corvane/config/config.h"

namespace corvane::audio {

namespace fs = std::filesystem;

std::optional<std::string> KrispModelResolution::failure_reason() const {
  if (exists) return std::nullopt;
  return "model_missing";
}

base::Json KrispModelResolution::as_log_fields() const {
  base::Json fields = base::Json::object();
  fields["model_path"] = path.string();
  fields["model_exists"] = exists;
  fields["model_source"] = source;
  fields["model_raw"] = raw;
  fields["model_base_dir"] = base_dir.string();
  return fields;
}

KrispModelResolution resolve_krisp_model_path(std::string_view raw, const fs::path& base_dir) {
  KrispModelResolution resolution;
  resolution.raw = std::string(strip_whitespace(raw));
  resolution.base_dir = base_dir;
  if (resolution.raw.empty()) {
    resolution.path = base_dir / "models" / std::string(KRISP_DEFAULT_MODEL_FILENAME);
    resolution.source = "default";
  } else if (const fs::path given(resolution.raw); given.is_absolute()) {
    resolution.path = given;
    resolution.source = "env_absolute";
  } else {
    resolution.path = (base_dir / given).lexically_normal();
    resolution.source = "env_relative";
  }
  std::error_code ec;
  resolution.exists = fs::is_regular_file(resolution.path, ec);
  return resolution;
}

std::unique_ptr<NoiseCanceller> make_krisp_nc(const KrispSettings&) {
  throw std::runtime_error("the noise-cancellation kit is not part of this build");
}

}  // namespace corvane::audio
