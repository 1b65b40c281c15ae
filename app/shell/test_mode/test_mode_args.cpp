/*
 * Settles the test server's port, token and boot warnings from the command line and an optional
 * environment token. One pass over the arguments notes the port and the candidate token sources;
 * the token is chosen only after the loop, so argument order never decides which source wins. Bad
 * input does not throw: a bad port leaves the default, and a refused file leaves no token and adds
 * a warning. The environment is read by a separate function whose result the caller hands to the
 * parser.
 */
#include "app/shell/test_mode/test_mode_args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace app {
namespace {

// Each prefix keeps its "=", so "--test-mode-token=" does not match an argument that begins with
// "--test-mode-token-file=".
constexpr std::string_view kPort = "--test-mode-port=";
constexpr std::string_view kToken = "--test-mode-token=";
constexpr std::string_view kTokenFile = "--test-mode-token-file=";
// A token file is a few bytes; anything longer is not one.
constexpr std::size_t kMaxTokenFileBytes = 4096;

std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

// The file's token, or why it is refused. Opened first and checked through
// the open descriptor, so that the file checked is the file read.
std::optional<std::string> readTokenFile(const std::string& path, std::string& refusal) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; O_CLOEXEC
  // keeps the descriptor out of programs this process executes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    refusal = "cannot be opened";
    return std::nullopt;
  }
  struct stat info {};
  std::optional<std::string> token;
  // The first failed check names the refusal, and every branch falls through to the close. The
  // mode test masks the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0 and
  // passes.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    refusal = "is not a regular file";
  } else if (info.st_uid != ::geteuid()) {
    refusal = "belongs to another user";
  } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    refusal = "may be read or written by other users (it must be mode 0600 or 0400)";
  } else if (static_cast<std::size_t>(info.st_size) > kMaxTokenFileBytes) {
    refusal = "is too long for a token";
  } else {
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    if (got < 0) {
      refusal = "cannot be read";
    } else {
      // A read may give fewer bytes than asked for; the resize drops the unfilled zero bytes,
      // which trimming would keep.
      text.resize(static_cast<std::size_t>(got));
      token = trimmed(text);
    }
  }
  ::close(fd);
  return token;
}

// The whole text must be digits: "80x" stops at the "x" and fails the end test, "70000" parses but
// fails the range, and empty text is a parse error.
std::optional<std::uint16_t> parsedPort(std::string_view digits) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> nonEmpty(std::optional<std::string> token) {
  if (token && token->empty()) return std::nullopt;
  return token;
}

}  // namespace

TestModeArgs TestModeArgs::parse(const std::vector<std::string>& arguments,
                                 const std::optional<std::string>& environmentToken) {
  TestModeArgs args;
  bool port_found = false;
  std::optional<std::string> file;
  std::optional<std::string> argument_token;
  for (const std::string& argument : arguments) {
    if (!port_found && argument.starts_with(kPort)) {
      // A value that does not parse leaves `port_found` false, so a later port argument still gets
      // its turn.
      if (const auto port = parsedPort(std::string_view(argument).substr(argument.rfind('=') + 1))) {
        args.port = *port;
        port_found = true;
      }
    } else if (!file && argument.starts_with(kTokenFile)) {
      file = argument.substr(kTokenFile.size());
    } else if (!argument_token && argument.starts_with(kToken)) {
      argument_token = argument.substr(kToken.size());
    }
  }
  // Naming a file is final: when it is refused or blank, neither the environment nor the
  // command-line token is tried.
  if (file) {
    std::string refusal;
    args.token = nonEmpty(readTokenFile(*file, refusal));
    if (!refusal.empty()) args.warnings.push_back("[Main] test-mode token file refused: it " + refusal);
  } else if (nonEmpty(environmentToken)) {
    args.token = environmentToken;
  } else if (nonEmpty(argument_token)) {
    args.token = argument_token;
    args.warnings.push_back(
        "[Main] WARNING: --test-mode-token= shows the token to every local user; use --test-mode-token-file= or " +
        std::string(kTokenVariable));
  }
  return args;
}

std::optional<std::string> testModeTokenFromEnvironment() {
  const char* value = std::getenv(TestModeArgs::kTokenVariable);
  // Unset gives none; set but empty gives an empty string, which `parse` also counts as no token.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace app
