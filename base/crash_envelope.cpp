#include "base/crash_envelope.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/json.h"
#include "base/url_parts.h"

namespace base {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A pause in seconds, held to a day: any longer one would overflow the
// clock's duration.
// The text is a plain decimal number (an exponent allowed), read the same
// way in every locale.
std::optional<double> seconds_in(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || value < 0.0) return std::nullopt;
  return std::min(value, MAX_RATE_LIMIT_S);
}

}  // namespace

std::string CrashDsn::envelope_target() const { return path_prefix + "/api/" + project + "/envelope/"; }

std::string CrashDsn::auth_header(std::string_view client) const {
  return "Sentry sentry_version=7, sentry_client=" + std::string(client) + ", sentry_key=" + key.reveal();
}

std::optional<CrashDsn> parse_dsn(std::string_view dsn) {
  const std::size_t scheme_end = dsn.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::size_t authority_start = scheme_end + 3;
  const std::size_t authority_end = std::min(dsn.find('/', authority_start), dsn.size());
  const std::size_t at = dsn.rfind('@', authority_end - 1);
  if (at == std::string_view::npos || at < authority_start) return std::nullopt;
  std::string_view key = dsn.substr(authority_start, at - authority_start);
  key = key.substr(0, key.find(':'));
  if (key.empty()) return std::nullopt;
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  }
  const std::string rest = std::string(dsn.substr(0, authority_start)) + std::string(dsn.substr(at + 1));
  const std::optional<UrlParts> parts = parse_url_parts(rest);
  if (!parts || (parts->scheme != "https" && parts->scheme != "http")) return std::nullopt;
  if (parts->scheme == "http" && !is_loopback_host(parts->host)) return std::nullopt;
  std::string path = parts->target.substr(0, parts->target.find('?'));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  const std::string project = path.substr(slash + 1);
  if (!all_digits(project)) return std::nullopt;
  CrashDsn parsed;
  parsed.tls = parts->scheme == "https";
  parsed.host = parts->host;
  parsed.port = parts->port.value_or(parsed.tls ? 443 : 80);
  parsed.path_prefix = path.substr(0, slash);
  parsed.project = project;
  parsed.key = Secret(std::string(key));
  return parsed;
}

std::optional<std::string> build_envelope(const Json& event, std::size_t max_bytes) {
  Json body = event;
  Json header = Json::object();
  if (const auto id = event.find("event_id"); id != event.end()) header["event_id"] = *id;
  for (;;) {
    const std::string payload = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    Json item = {{"type", "event"}, {"length", payload.size()}};
    std::string envelope = header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
    if (envelope.size() <= max_bytes) return envelope;
    auto crumbs = body.find("breadcrumbs");
    if (crumbs == body.end() || !crumbs->is_object()) return std::nullopt;
    auto values = crumbs->find("values");
    if (values == crumbs->end() || !values->is_array() || values->empty()) return std::nullopt;
    values->erase(values->begin());
  }
}

std::optional<double> rate_limit_pause_s(unsigned status, std::string_view retry_after, std::string_view rate_limits) {
  std::optional<double> pause;
  // "<seconds>:<categories>:<scope>..., ..." with categories split by ";".
  std::string_view rest = rate_limits;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view group = trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t colon = group.find(':');
    const std::optional<double> seconds = seconds_in(group.substr(0, colon));
    if (!seconds) continue;
    std::string_view categories = colon == std::string_view::npos ? std::string_view() : group.substr(colon + 1);
    categories = categories.substr(0, categories.find(':'));
    bool covers = trimmed(categories).empty();
    while (!covers && !categories.empty()) {
      const std::size_t semi = categories.find(';');
      if (trimmed(categories.substr(0, semi)) == "error") covers = true;
      categories = semi == std::string_view::npos ? std::string_view() : categories.substr(semi + 1);
    }
    if (covers) pause = std::max(pause.value_or(0.0), *seconds);
  }
  if (pause) return pause;
  if (status != 429) return std::nullopt;
  return seconds_in(trimmed(retry_after)).value_or(DEFAULT_RATE_LIMIT_S);
}

}  // namespace base
