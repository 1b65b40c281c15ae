#include "platform/env/dotenv.h"

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/unicode.h"
#include "base/utf.h"

namespace platform::env {
namespace {

using base::unicode::is_whitespace;

bool is_newline(char32_t c) { return c == U'\r' || c == U'\n'; }
// White space within a line.
bool is_blank(char32_t c) { return is_whitespace(c) && !is_newline(c); }

struct ParseError {};

class Reader {
 public:
  explicit Reader(std::u32string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  char32_t peek() const { return at_end() ? U'\0' : text_[pos_]; }
  std::size_t pos() const { return pos_; }
  std::u32string_view text() const { return text_; }

  void skip_whitespace() {
    while (!at_end() && is_whitespace(text_[pos_])) ++pos_;
  }
  void skip_blanks() {
    while (!at_end() && is_blank(text_[pos_])) ++pos_;
  }

  // "export" followed by at least one blank.
  void skip_export() {
    constexpr std::u32string_view kExport = U"export";
    if (text_.substr(pos_, kExport.size()) != kExport) return;
    std::size_t p = pos_ + kExport.size();
    if (p >= text_.size() || !is_blank(text_[p])) return;
    pos_ = p;
    skip_blanks();
  }

  // A name: 'anything but a quote' (not empty), or a run of characters other
  // than "=", "#" and white space.
  std::u32string read_key() {
    if (peek() == U'\'') {
      std::size_t close = text_.find(U'\'', pos_ + 1);
      if (close == std::u32string_view::npos || close == pos_ + 1) throw ParseError{};
      std::u32string key(text_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return key;
    }
    std::size_t start = pos_;
    while (!at_end() && text_[pos_] != U'=' && text_[pos_] != U'#' && !is_whitespace(text_[pos_])) ++pos_;
    if (pos_ == start) throw ParseError{};
    return std::u32string(text_.substr(start, pos_ - start));
  }

  // The body of a quoted value starting at the opening quote. A backslash
  // escapes exactly the character after it, so "\\" before the quote does
  // not hide it; the body ends at the first unescaped quote, or else at the
  // last (escaped) one.
  std::u32string_view read_quoted_body(char32_t quote) {
    std::size_t open = pos_;
    std::size_t close = std::u32string_view::npos;
    std::size_t last = std::u32string_view::npos;
    for (std::size_t p = open + 1; p < text_.size(); ++p) {
      if (text_[p] == U'\\') {
        if (++p < text_.size() && text_[p] == quote) last = p;
        continue;
      }
      if (text_[p] == quote) {
        close = p;
        break;
      }
    }
    if (close == std::u32string_view::npos) close = last;
    if (close == std::u32string_view::npos) throw ParseError{};
    pos_ = close + 1;
    return text_.substr(open + 1, close - open - 1);
  }

  void advance() { ++pos_; }

  std::u32string_view read_rest_of_line() {
    std::size_t start = pos_;
    while (!at_end() && !is_newline(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Optional blanks and "# comment", then blanks and a line end (or the end).
  void finish_line() {
    skip_blanks();
    if (peek() == U'#') read_rest_of_line();
    skip_blanks();
    if (at_end()) return;
    if (!skip_newline()) throw ParseError{};
  }

  // After a failure: drop the rest of the line and its line end.
  void skip_line() {
    read_rest_of_line();
    skip_newline();
  }

 private:
  bool skip_newline() {
    if (peek() == U'\r') {
      ++pos_;
      if (peek() == U'\n') ++pos_;
      return true;
    }
    if (peek() == U'\n') {
      ++pos_;
      return true;
    }
    return false;
  }

  std::u32string_view text_;
  std::size_t pos_ = 0;
};

std::u32string decode_single_quoted(std::u32string_view body) {
  std::u32string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == U'\\' && i + 1 < body.size() && (body[i + 1] == U'\\' || body[i + 1] == U'\'')) {
      out.push_back(body[++i]);
    } else {
      out.push_back(body[i]);
    }
  }
  return out;
}

std::u32string decode_double_quoted(std::u32string_view body) {
  std::u32string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == U'\\' && i + 1 < body.size()) {
      char32_t next = body[i + 1];
      char32_t decoded = 0;
      switch (next) {
        case U'\\': decoded = U'\\'; break;
        case U'\'': decoded = U'\''; break;
        case U'"': decoded = U'"'; break;
        case U'a': decoded = U'\a'; break;
        case U'b': decoded = U'\b'; break;
        case U'f': decoded = U'\f'; break;
        case U'n': decoded = U'\n'; break;
        case U'r': decoded = U'\r'; break;
        case U't': decoded = U'\t'; break;
        case U'v': decoded = U'\v'; break;
        default: break;
      }
      if (decoded != 0) {
        out.push_back(decoded);
        ++i;
        continue;
      }
    }
    out.push_back(body[i]);
  }
  return out;
}

// An unquoted value: to the end of the line, without a comment that starts
// with white space and "#", and without trailing white space.
std::u32string unquoted_value(std::u32string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (!is_whitespace(raw[i])) continue;
    std::size_t j = i;
    while (j < raw.size() && is_whitespace(raw[j])) ++j;
    if (j < raw.size() && raw[j] == U'#') {
      raw = raw.substr(0, i);
      break;
    }
    i = j - 1;
  }
  return std::u32string(base::unicode::rstrip(raw));
}

// 1-based line of each position, counting CR, LF and CR LF as one line end.
int line_of(std::u32string_view text, std::size_t pos) {
  int line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
    if (text[i] == U'\n' || (text[i] == U'\r' && (i + 1 >= text.size() || text[i + 1] != U'\n'))) ++line;
  }
  return line;
}

// ${NAME} and ${NAME:-fallback}; `lookup` gives a name's value or nullopt.
template <class Lookup>
std::string expand_references(const std::string& value, const Lookup& lookup) {
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    std::size_t dollar = value.find("${", i);
    if (dollar == std::string::npos) break;
    std::size_t close = value.find('}', dollar + 2);
    if (close == std::string::npos) break;
    std::string_view inner(value.data() + dollar + 2, close - dollar - 2);
    std::size_t colon = inner.find(':');
    std::string_view name = inner;
    std::optional<std::string_view> fallback;
    if (colon != std::string_view::npos) {
      if (inner.substr(colon, 2) != ":-") {
        // Not a reference: keep the "$" and look again after it.
        out.append(value, i, dollar + 1 - i);
        i = dollar + 1;
        continue;
      }
      name = inner.substr(0, colon);
      fallback = inner.substr(colon + 2);
    }
    out.append(value, i, dollar - i);
    if (auto found = lookup(std::string(name))) {
      out += *found;
    } else if (fallback) {
      out += *fallback;
    }
    i = close + 1;
  }
  out.append(value, i, std::string::npos);
  return out;
}

}  // namespace

DotenvParse parse_dotenv(std::string_view text) {
  std::u32string u32 = base::utf8_to_u32(text);
  std::u32string_view all(u32);
  if (!all.empty() && all.front() == U'\uFEFF') all.remove_prefix(1);
  DotenvParse result;
  Reader reader(all);
  for (;;) {
    reader.skip_whitespace();
    if (reader.at_end()) break;
    const int line = line_of(all, reader.pos());
    try {
      reader.skip_export();
      if (reader.peek() == U'#') {
        reader.finish_line();
        continue;
      }
      std::u32string key = reader.read_key();
      reader.skip_blanks();
      // A bare name assigns nothing and is not one of the file's forms.
      if (reader.peek() != U'=') throw ParseError{};
      reader.advance();
      const std::size_t value_start = reader.pos();
      reader.skip_blanks();
      const bool blank_before_value = reader.pos() > value_start;
      std::u32string value;
      bool expand = true;
      if (reader.peek() == U'\'') {
        value = decode_single_quoted(reader.read_quoted_body(U'\''));
        expand = false;
      } else if (reader.peek() == U'"') {
        value = decode_double_quoted(reader.read_quoted_body(U'"'));
      } else if (reader.peek() == U'#' && blank_before_value) {
        reader.read_rest_of_line();  // only a comment: the value is empty
      } else {
        value = unquoted_value(reader.read_rest_of_line());
      }
      reader.finish_line();
      result.assignments.push_back(
          DotenvAssignment{base::u32_to_utf8(key), base::u32_to_utf8(value), expand, line});
    } catch (const ParseError&) {
      result.bad_lines.push_back(line);
      reader.skip_line();
    }
  }
  return result;
}

int apply_dotenv_file(const std::filesystem::path& path, Environment& env, const WarningSink& warn) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return 0;
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) {
    std::ostringstream buf;
    buf << in.rdbuf();
    text = buf.str();
  }
  if (!in || in.bad() || std::filesystem::is_directory(path, ec)) {
    warn(fmt::format("Could not read the defaults file {} -- nothing applied", path.string()));
    return 0;
  }
  if (!base::is_valid_utf8(text)) {
    warn(fmt::format("The defaults file {} is not valid UTF-8 -- nothing applied", path.string()));
    return 0;
  }
  DotenvParse parsed = parse_dotenv(text);
  for (int line : parsed.bad_lines) {
    warn(fmt::format("Could not parse statement starting at line {} of {}", line, path.string()));
  }
  // Values the file has assigned so far; a reference prefers them to the
  // environment, as the file's values replace the environment's.
  std::map<std::string, std::string> assigned;
  auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    if (auto it = assigned.find(name); it != assigned.end()) return it->second;
    return env.get(name);
  };
  int count = 0;
  for (const auto& a : parsed.assignments) {
    std::string value = a.expand ? expand_references(a.value, lookup) : a.value;
    if (!env.set(a.name, value)) {
      warn(fmt::format("Could not set the variable of line {} of {}", a.line, path.string()));
      continue;
    }
    assigned[a.name] = value;
    ++count;
  }
  return count;
}

}  // namespace platform::env
