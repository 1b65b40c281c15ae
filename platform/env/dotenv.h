#pragma once
// Reader of KEY=VALUE defaults files ("dotenv" files) and their application
// to an environment, the file's values replacing existing ones.
//
// Accepted forms, one statement per line (CR, LF or CR LF line ends; a
// byte-order mark at the start is ignored):
//   NAME=value            blanks around the name and "=" and at the end are
//   export NAME=value     ignored; " #" in an unquoted value starts a comment
//   NAME='literal'        \\ and \' are the only escapes; no ${} expansion
//   NAME="text\n"         escapes \\ \' \" \a \b \f \n \r \t \v
//   'NAME'=value          a quoted name
//   # comment, blank lines
// A value may use ${NAME} or ${NAME:-fallback}: an earlier assignment of the
// file wins over the environment; a name set nowhere gives the fallback or
// the empty text. A statement that cannot be read is skipped with a warning
// naming its line.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env/environment.h"

namespace platform::env {

struct DotenvAssignment {
  std::string name;
  std::string value;
  bool expand = true;  // false for single-quoted values
  int line = 0;        // 1-based line where the statement starts
  bool operator==(const DotenvAssignment&) const = default;
};

struct DotenvParse {
  std::vector<DotenvAssignment> assignments;
  std::vector<int> bad_lines;  // statements that could not be read
  bool operator==(const DotenvParse&) const = default;
};

// Parses the text of a file (UTF-8).
DotenvParse parse_dotenv(std::string_view text);

using WarningSink = std::function<void(const std::string&)>;

// Applies the file at `path` to `env`: every assigned name gets the file's
// value. A missing file applies nothing and says nothing. A file that cannot
// be read or is not valid UTF-8 applies nothing, with one warning. Each
// unreadable statement gives a warning; the others still apply. Returns the
// number of variables set.
int apply_dotenv_file(const std::filesystem::path& path, Environment& env, const WarningSink& warn);

}  // namespace platform::env
