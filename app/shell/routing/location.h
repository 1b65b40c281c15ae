#pragma once
// A location text ("/account?tab=setup") split into its path and query.
// The path is normalised once, here, and every later step (guard, route
// matcher, focus keys) reads that one form: escapes are decoded once, runs
// of slashes become one, a trailing slash is dropped (except the root's).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

struct Location {
  std::string path = "/";
  // In the order given; the first of a repeated name wins on lookup.
  std::vector<std::pair<std::string, std::string>> query;

  std::optional<std::string> queryValue(std::string_view name) const;
  // The path and query, as the router shows it.
  std::string text() const;
};

// Decodes each "%XX" once; a "%" without two hexadecimal digits stays.
std::string percentDecode(std::string_view text);

std::string normalisePath(std::string_view rawPath);

Location parseLocation(std::string_view text);

}  // namespace app
