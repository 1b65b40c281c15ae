#include "app/engine_link/connect_errors.h"

#include <algorithm>

namespace app {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string connectErrorText(std::string_view error) {
  const std::string text = lowered(error);
  if (has(text, "connection refused") || has(text, "remote computer refused the network connection") ||
      has(text, "no connection")) {
    return std::string(kEngineNotRunningText);
  }
  if (has(text, "timeout")) return "Connection to dictation engine timed out.";
  return "Connection error: " + std::string(error);
}

std::string connectErrorClass(std::string_view error) {
  const std::string text = lowered(error);
  if (has(text, "refused") || has(text, "no connection")) return "refused";
  if (has(text, "timeout") || has(text, "timed out")) return "timeout";
  return "other";
}

std::string connectTimeoutError(int seconds) {
  return "WebSocket handshake timeout after " + std::to_string(seconds) + " s";
}

}  // namespace app
