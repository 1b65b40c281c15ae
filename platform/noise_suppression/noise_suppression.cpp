#include "platform/noise_suppression/noise_suppression.h"

#include <fstream>

namespace platform::noise_suppression {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::trace: return "Trace";
    case LogLevel::debug: return "Debug";
    case LogLevel::info: return "Info";
    case LogLevel::warn: return "Warn";
    case LogLevel::error: return "Error";
    case LogLevel::off: return "Off";
  }
  return "Off";
}

std::map<std::string, std::string> read_model_settings(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw KitError("model file not found: " + path.string());
  std::ifstream in(path);
  if (!in) throw KitError("model file cannot be read: " + path.string());
  std::map<std::string, std::string> settings;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
      throw KitError(path.string() + ":" + std::to_string(number) + ": expected key = value");
    }
    settings[std::string(trimmed(text.substr(0, equals)))] = std::string(trimmed(text.substr(equals + 1)));
  }
  const auto format = settings.find("format");
  const auto version = settings.find("version");
  if (format == settings.end() || format->second != "noise-suppression-settings" || version == settings.end() ||
      version->second != "1") {
    throw KitError("not a noise-suppression model file (format 1): " + path.string());
  }
  return settings;
}

}  // namespace platform::noise_suppression
