/*
 * Splits a location text into a decoded path and query pairs, and writes a location back as text.
 * parseLocation cuts the text at its delimiters before it decodes the pieces, so an escaped "&" or
 * "=" stays inside its name or value. Location::text escapes the query again but writes the path
 * as it is held.
 */
#include "app/shell/routing/location.h"

namespace app {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentEncodeQuery(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, because a negative char would index kHex out of range. Byte 0xC3 splits into 0xC
    // and 0x3 and is written "%C3".
    const auto u = static_cast<unsigned char>(c);
    if (c == '%' || c == '&' || c == '=' || c == '#' || u < 0x21 || u >= 0x7F) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test leaves a cut-off escape such as "%4" at the end as it is. Decoded output is
    // not scanned again, so "%2541" becomes "%41" and not "A".
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string normalisePath(std::string_view rawPath) {
  // Decoding comes before the slashes are merged, so an escaped slash counts as a real one:
  // "//account%2Fdiagnostics/" becomes "/account/diagnostics".
  const std::string decoded = percentDecode(rawPath);
  std::string out = "/";
  for (const char c : decoded) {
    if (c == '/' && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

Location parseLocation(std::string_view text) {
  const std::size_t hash = text.find('#');
  // The fragment goes first, so a "?" after the "#" does not start a query.
  if (hash != std::string_view::npos) text = text.substr(0, hash);
  const std::size_t mark = text.find('?');
  Location location;
  location.path = normalisePath(text.substr(0, mark));
  if (mark == std::string_view::npos) return location;
  std::string_view rest = text.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    // Only the first "=" splits: "a=b=c" gives "a" and "b=c", and a bare "tab" gives an empty
    // value.
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    location.query.emplace_back(percentDecode(name), percentDecode(value));
  }
  return location;
}

std::optional<std::string> Location::queryValue(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string Location::text() const {
  std::string out = path;
  char separator = '?';
  for (const auto& [key, value] : query) {
    out += separator;
    out += percentEncodeQuery(key);
    out += '=';
    out += percentEncodeQuery(value);
    separator = '&';
  }
  return out;
}

}  // namespace app
