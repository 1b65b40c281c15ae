#include "corvane/entry/console_encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>

#include <fmt/format.h>

#include "base/utf.h"

namespace corvane {
namespace {

enum class Policy : int { not_switched = 0, strict, replace, ignore, backslash };

std::atomic<int> g_policy[2] = {0, 0};

std::optional<Policy> parse_policy(std::string_view errors) {
  if (errors == "strict") return Policy::strict;
  if (errors == "replace") return Policy::replace;
  if (errors == "ignore") return Policy::ignore;
  if (errors == "backslashreplace") return Policy::backslash;
  return std::nullopt;
}

int index_of(ConsoleStream s) { return s == ConsoleStream::out ? 0 : 1; }
Policy policy_of(ConsoleStream s) { return static_cast<Policy>(g_policy[index_of(s)].load()); }

bool writable_fd(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// Appends the stand-in of one unencodable unit; false under "strict".
bool put_unencodable(Policy policy, std::string& out, std::string_view bytes, char32_t code_point) {
  switch (policy) {
    case Policy::strict: return false;
    case Policy::replace: out.push_back('?'); return true;
    case Policy::ignore: return true;
    case Policy::backslash:
      if (!bytes.empty()) {
        for (unsigned char b : bytes) out += fmt::format("\\x{:02x}", b);
      } else {
        out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(code_point));
      }
      return true;
    case Policy::not_switched: break;
  }
  return true;
}

// Length of the well-formed UTF-8 character at the start of `s`, or 0.
std::size_t valid_char_length(std::string_view s) {
  for (std::size_t len = 1; len <= 4 && len <= s.size(); ++len) {
    if (base::is_valid_utf8(s.substr(0, len))) return len;
  }
  return 0;
}

// Length of the unencodable unit at the start of `s` (which holds no
// well-formed character there), so that it gets one stand-in. A surrogate
// written in the three bytes UTF-8 would give it (ED A0..BF 80..BF) is one
// code point, as the code-point overload counts it. Otherwise the unit is the
// maximal ill-formed subpart, as base/utf counts them: the longest start of
// `s` that some continuation bytes would make well-formed, or one byte.
std::size_t unencodable_length(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto continuation = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  if (byte(0) == 0xED && continuation(1) && byte(1) >= 0xA0 && continuation(2)) return 3;
  for (std::size_t len = std::min<std::size_t>(3, s.size()); len >= 2; --len) {
    for (std::size_t total = len + 1; total <= 4; ++total) {
      if (base::is_valid_utf8(std::string(s.substr(0, len)).append(total - len, '\x80'))) return len;
    }
  }
  return 1;
}

}  // namespace

std::vector<std::string> force_utf8_console_streams(std::string_view errors) {
  std::vector<std::string> switched;
  auto policy = parse_policy(errors);
  if (!policy) return switched;
  struct Target {
    ConsoleStream stream;
    std::FILE* file;
    int fd;
    const char* name;
  };
  for (const Target& t : {Target{ConsoleStream::out, stdout, STDOUT_FILENO, "stdout"},
                          Target{ConsoleStream::err, stderr, STDERR_FILENO, "stderr"}}) {
    if (t.file == nullptr || !writable_fd(t.fd)) continue;
    // A stream already used for wide characters cannot change in place.
    if (std::fwide(t.file, -1) > 0) continue;
    g_policy[index_of(t.stream)].store(static_cast<int>(*policy));
    switched.emplace_back(t.name);
  }
  return switched;
}

std::optional<std::string> console_encode(ConsoleStream stream, std::string_view utf8) {
  Policy policy = policy_of(stream);
  if (policy == Policy::not_switched || base::is_valid_utf8(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (std::size_t len = valid_char_length(utf8.substr(i))) {
      out.append(utf8.substr(i, len));
      i += len;
      continue;
    }
    const std::size_t len = unencodable_length(utf8.substr(i));
    if (!put_unencodable(policy, out, utf8.substr(i, len), 0)) return std::nullopt;
    i += len;
  }
  return out;
}

std::optional<std::string> console_encode(ConsoleStream stream, std::u32string_view text) {
  Policy policy = policy_of(stream);
  if (policy == Policy::not_switched) return base::u32_to_utf8(text);
  std::string out;
  for (char32_t c : text) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      if (!put_unencodable(policy, out, {}, c)) return std::nullopt;
    } else {
      out += base::u32_to_utf8(c);
    }
  }
  return out;
}

bool write_console(ConsoleStream stream, std::string_view utf8) {
  auto bytes = console_encode(stream, utf8);
  if (!bytes) return false;
  std::FILE* file = stream == ConsoleStream::out ? stdout : stderr;
  bool ok = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
  return std::fflush(file) == 0 && ok;
}

}  // namespace corvane
