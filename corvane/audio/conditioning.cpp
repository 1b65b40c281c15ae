/*
 * Resolves the noise-cancellation model setting in two stages: the base folder is settled first,
 * then the setting is classified as blank, relative or absolute to pick the path and its source
 * tag.
 */
#include "corvane/audio/conditioning.h"

#include <system_error>

#include "base/json.h"
#include "corvane/config/config.h"
#include "corvane/config/install_paths.h"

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
  std::error_code ec;
  const fs::path given_base = base_dir.empty() ? engine_base_dir() : base_dir;
  fs::path base = fs::absolute(given_base, ec);
  // Making the path absolute can fail, for instance when the working folder cannot be read; the
  // folder is then used as given.
  if (ec) base = given_base;
  // Links and ".." resolved as far as the folder exists, the rest lexically.
  if (fs::path canonical = fs::weakly_canonical(base, ec); !ec) base = std::move(canonical);
  resolution.base_dir = base;
  if (resolution.raw.empty()) {
    resolution.path = base / "models" / std::string(KRISP_DEFAULT_MODEL_FILENAME);
    resolution.source = "default";
  } else if (const fs::path given(resolution.raw); given.is_absolute()) {
    resolution.path = given;
    resolution.source = "env_absolute";
  } else {
    // A plain join, with no second clean-up: base /opt/app and "../m.kef" give /opt/app/../m.kef.
    resolution.path = base / given;
    resolution.source = "env_relative";
  }
  // A failed query also yields false, so an unreadable path is reported like a missing one.
  resolution.exists = fs::is_regular_file(resolution.path, ec);
  return resolution;
}

}  // namespace corvane::audio
