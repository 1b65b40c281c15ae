/*
 * Decides which text of an event or breadcrumb may leave the process, then hands the rest to the
 * general scrubbing in base. The decision rests on a list of module names whose text may be
 * reported; any other module under the engine's package counts as sensitive. scrub_event applies
 * it to the logger and to the stack frames of exceptions, filter_breadcrumb to the crumb's
 * category. frame_module turns source paths into the dotted names that the list is checked
 * against.
 */
#include "corvane/diagnostics/crash_scrub.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/crash_scrub.h"
#include "base/json.h"

namespace corvane {
namespace {

constexpr std::string_view kEnginePackage = "corvane";

// By first name under the package; a sub-package covers its modules.
// "entry" is the program's own start-up folder.
constexpr std::array<std::string_view, 38> kReportableTextModules = {
    "entry",          "_frozen_entry",        "agc",
    "audio",          "audio_clock_map",      "audio_open_policy",
    "audio_thread",   "bundle_self_test",     "client_command_router",
    "config",         "console_encoding",     "crash_reporting",
    "engine",         "host_platform",        "krisp_model",
    "krisp_nc",       "loop_lag",             "main",
    "parent_watchdog", "pipeline_pressure",   "recorder",
    "speech_timeline", "stt",                 "stt_backlog_policy",
    "stt_failover",   "stt_routing_lease",    "stt_session_config",
    "tls",            "user_paths",           "vad",
    "vad_pause_policy", "warm_stt",           "wasapi_capture",
    "wasapi_com",     "wasapi_endpoint_info", "wasapi_endpoint_volume",
    "wasapi_stream_category", "ws_server",
};

// A missing key, a value that is not a string and a map that is not an object all read as empty,
// so callers need no type checks.
std::string text_at(const base::Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Only the message template survives; formatted text and arguments beside it could hold what was
// withheld. A missing message becomes null.
void keep_log_template_only(base::Json& event) {
  if (const auto entry = event.find("logentry"); entry != event.end() && entry->is_object()) {
    base::Json message = entry->contains("message") ? (*entry)["message"] : base::Json(nullptr);
    *entry = base::Json{{"message", std::move(message)}};
  }
  event.erase("extra");
}

void withhold_sensitive_text(base::Json& event) {
  const bool logged_by_sensitive_code = carries_sensitive_text(text_at(event, "logger"));
  if (logged_by_sensitive_code) keep_log_template_only(event);
  // Exception values are replaced in both cases, but the log entry is cut down only when the
  // logger itself is sensitive. Exception types and stack traces stay.
  if (logged_by_sensitive_code || raised_through_sensitive_code(event)) {
    for (base::Json* entry : base::crash_exception_entries(event)) {
      if (entry->contains("value")) (*entry)["value"] = REDACTED_FAILURE_TEXT;
    }
  }
}

}  // namespace

// "corvane.stt.client" is judged by "stt", which is listed, so its text may go out. A new module
// is withheld until its name is added to the list. The bare package name and names outside the
// package are not sensitive.
bool carries_sensitive_text(std::string_view module) {
  const std::size_t dot = module.find('.');
  if (dot == std::string_view::npos || module.substr(0, dot) != kEnginePackage) return false;
  const std::string_view rest = module.substr(dot + 1);
  if (rest.empty()) return false;
  const std::string_view first = rest.substr(0, rest.find('.'));
  return std::find(kReportableTextModules.begin(), kReportableTextModules.end(), first) ==
         kReportableTextModules.end();
}

std::string frame_module(const base::Json& frame) {
  // An explicit module name wins; the paths are a fallback, the absolute one first.
  if (std::string module = text_at(frame, "module"); !module.empty()) return module;
  std::string path = text_at(frame, "abs_path");
  if (path.empty()) path = text_at(frame, "filename");
  if (path.empty()) return {};
  std::replace(path.begin(), path.end(), '\\', '/');
  // The engine's own source files, as a frame names them.
  for (std::string_view extension : {".cpp", ".h", ".cc", ".hpp"}) {
    // Takes off one extension at most, so "src/corvane/stt/client.cpp" ends up as
    // "corvane.stt.client".
    if (path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
      path.resize(path.size() - extension.size());
      break;
    }
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Folders before the package are dropped. A path without it gives an empty name, which
  // carries_sensitive_text does not treat as sensitive.
  const auto package = std::find(parts.begin(), parts.end(), kEnginePackage);
  if (package == parts.end()) return {};
  std::string module;
  for (auto it = package; it != parts.end(); ++it) {
    if (!module.empty()) module += '.';
    module += *it;
  }
  return module;
}

// One sensitive frame in any exception entry is enough. Frames made from crash records hold
// addresses but no module or path, so they do not match. The const_cast only serves the shared
// helper's signature; nothing is changed here.
bool raised_through_sensitive_code(const base::Json& event) {
  for (const base::Json* entry : base::crash_exception_entries(const_cast<base::Json&>(event))) {
    const auto stacktrace = entry->find("stacktrace");
    if (stacktrace == entry->end() || !stacktrace->is_object()) continue;
    const auto frames = stacktrace->find("frames");
    if (frames == stacktrace->end() || !frames->is_array()) continue;
    for (const base::Json& frame : *frames) {
      if (frame.is_object() && carries_sensitive_text(frame_module(frame))) return true;
    }
  }
  return false;
}

base::Json& scrub_event(base::Json& event) {
  if (!event.is_object()) return event;
  // Comes before the general scrubbing, so the logger and frames are judged as they were captured.
  withhold_sensitive_text(event);
  return base::scrub_crash_event(event);
}

bool filter_breadcrumb(base::Json& crumb) {
  if (!crumb.is_object()) return true;
  // False tells the caller to drop the crumb. One without a category is not sensitive, so it is
  // scrubbed and kept.
  if (carries_sensitive_text(text_at(crumb, "category"))) return false;
  base::scrub_crash_breadcrumb(crumb);
  return true;
}

}  // namespace corvane
