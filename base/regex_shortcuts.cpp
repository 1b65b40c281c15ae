#include "base/regex_shortcuts.h"

#include <optional>

namespace base::detail {
namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Reads one pattern from left to right, keeping the longest run of literal
// atoms seen at the top level.
class LiteralReader {
 public:
  explicit LiteralReader(std::u32string_view p) : p_(p) {}

  std::optional<std::u32string> read() {
    while (i_ < p_.size()) {
      if (!step()) return std::nullopt;
    }
    end_run();
    return best_;
  }

 private:
  char32_t at(std::size_t k) const { return k < p_.size() ? p_[k] : U'\0'; }

  void end_run() {
    if (run_.size() > best_.size()) best_ = run_;
    run_.clear();
  }
  // The atom just read was quantified: it is no longer required, and it
  // ends the run.
  void drop_quantified() {
    if (last_was_literal_ && !run_.empty()) run_.pop_back();
    end_run();
  }
  void literal(char32_t c) {
    run_.push_back(c);
    last_was_literal_ = true;
  }
  void other() {
    end_run();
    last_was_literal_ = false;
  }

  // Past the class opening at i_ ("[" already at i_); false when it never
  // closes.
  bool skip_class() {
    std::size_t j = i_ + 1;
    if (at(j) == U'^') ++j;
    if (at(j) == U']') ++j;
    while (j < p_.size()) {
      const char32_t c = p_[j];
      if (c == U'\\') {
        if (at(j + 1) == U'Q' || at(j + 1) == U'E') return false;
        j += 2;
      } else if (c == U'[' && at(j + 1) == U':') {
        const std::size_t close = p_.find(U":]", j + 2);
        if (close == std::u32string_view::npos) return false;
        j = close + 2;
      } else if (c == U']') {
        i_ = j + 1;
        return true;
      } else {
        ++j;
      }
    }
    return false;
  }

  // Past the group opening at i_; false for a group kind this reader does
  // not know, or one that never closes.
  bool skip_group() {
    if (at(i_ + 1) == U'*') return false;
    if (at(i_ + 1) == U'?') {
      const char32_t k = at(i_ + 2);
      const bool known = k == U':' || k == U'=' || k == U'!' || k == U'>' || k == U'|' || k == U'<' ||
                         k == U'\'' || (k == U'P' && (at(i_ + 3) == U'<' || at(i_ + 3) == U'=' || at(i_ + 3) == U'>'));
      if (!known) return false;
    }
    int depth = 0;
    while (i_ < p_.size()) {
      const char32_t c = p_[i_];
      if (c == U'\\') {
        if (at(i_ + 1) == U'Q' || at(i_ + 1) == U'E') return false;
        i_ += 2;
      } else if (c == U'[') {
        if (!skip_class()) return false;
      } else if (c == U'(') {
        // A comment may hold unbalanced parentheses; a verb such as
        // (*ACCEPT) ends a match before the text after the group.
        if ((at(i_ + 1) == U'?' && at(i_ + 2) == U'#') || at(i_ + 1) == U'*') return false;
        ++depth;
        ++i_;
      } else if (c == U')') {
        ++i_;
        if (--depth == 0) return true;
      } else {
        ++i_;
      }
    }
    return false;
  }

  // A backslash escape at the top level.
  bool escape() {
    const char32_t e = at(i_ + 1);
    if (i_ + 1 >= p_.size()) return false;
    if (!is_ascii_alnum(e)) {
      literal(e);
      i_ += 2;
      return true;
    }
    if (e == U'Q' || e == U'E' || e == U'c') return false;
    other();
    i_ += 2;
    const bool takes_argument = e == U'p' || e == U'P' || e == U'x' || e == U'o' || e == U'g' || e == U'k' ||
                                e == U'N' || (e >= U'0' && e <= U'9');
    if (!takes_argument) return true;
    const char32_t open = at(i_);
    const char32_t close = open == U'{' ? U'}' : open == U'<' ? U'>' : open == U'\'' ? U'\'' : U'\0';
    if (close != U'\0') {
      const std::size_t end = p_.find(close, i_ + 1);
      if (end == std::u32string_view::npos) return false;
      i_ = end + 1;
      return true;
    }
    if (e == U'p' || e == U'P') {
      ++i_;  // a one-letter property
      return true;
    }
    if (at(i_) == U'-' || at(i_) == U'+') ++i_;
    while (is_ascii_alnum(at(i_))) ++i_;
    return true;
  }

  // A brace at the top level: a counted quantifier, or a literal brace;
  // either way nothing before it is relied on.
  void brace() {
    drop_quantified();
    last_was_literal_ = false;
    std::size_t j = i_ + 1;
    while (j < p_.size() && ((p_[j] >= U'0' && p_[j] <= U'9') || p_[j] == U',' || p_[j] == U' ')) ++j;
    i_ = at(j) == U'}' ? j + 1 : i_ + 1;
    if (at(j) == U'}' && (at(i_) == U'?' || at(i_) == U'+')) ++i_;
  }

  bool step() {
    const char32_t c = p_[i_];
    switch (c) {
      case U'\\':
        return escape();
      case U'[':
        other();
        return skip_class();
      case U'(':
        other();
        return skip_group();
      case U'|':
      case U')':
        return false;
      case U'*':
      case U'+':
      case U'?':
        drop_quantified();
        last_was_literal_ = false;
        ++i_;
        if (at(i_) == U'+' || at(i_) == U'?') ++i_;
        return true;
      case U'{':
        brace();
        return true;
      case U'.':
      case U'^':
      case U'$':
        other();
        ++i_;
        return true;
      default:
        literal(c);
        ++i_;
        return true;
    }
  }

  std::u32string_view p_;
  std::size_t i_ = 0;
  std::u32string run_;
  std::u32string best_;
  bool last_was_literal_ = false;
};

}  // namespace

std::u32string required_literal(std::u32string_view pattern, bool extended) {
  if (extended) return {};
  return LiteralReader(pattern).read().value_or(std::u32string());
}

std::u32string ascii_digit_form(std::u32string_view p) {
  std::u32string out;
  out.reserve(p.size() + 16);
  bool changed = false;
  bool in_class = false;
  std::size_t class_body = 0;  // where the current class's members begin
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == U'\\') {
      if (i + 1 >= p.size()) return {};
      const char32_t e = p[i + 1];
      if (e == U'Q' || e == U'E' || e == U'c') return {};
      if (e == U'd' || e == U'D') {
        if (in_class && (e == U'D' || (i > 0 && p[i - 1] == U'-' && i - 1 > class_body) ||
                         (i + 2 < p.size() && p[i + 2] == U'-'))) {
          return {};
        }
        out += in_class ? U"0-9" : e == U'd' ? U"[0-9]" : U"[^0-9]";
        changed = true;
      } else {
        out.push_back(c);
        out.push_back(e);
      }
      ++i;
      continue;
    }
    out.push_back(c);
    if (!in_class) {
      if (c != U'[') continue;
      in_class = true;
      // A leading ^ and a ] right after the opening are members' syntax,
      // not the class's end.
      if (i + 1 < p.size() && p[i + 1] == U'^') out.push_back(p[++i]);
      class_body = i + 1;
      if (i + 1 < p.size() && p[i + 1] == U']') out.push_back(p[++i]);
    } else if (c == U'[' && i + 1 < p.size() && p[i + 1] == U':') {
      const std::size_t close = p.find(U":]", i + 2);
      if (close == std::u32string_view::npos) return {};
      out.append(p.substr(i + 1, close + 2 - (i + 1)));
      i = close + 1;
    } else if (c == U']') {
      in_class = false;
    }
  }
  return changed ? out : std::u32string();
}

std::u32string escape_literal(std::u32string_view literal) {
  std::u32string out;
  for (const char32_t c : literal) {
    if (is_ascii_alnum(c)) {
      out.push_back(c);
    } else if (c > 0x20 && c < 0x7F) {
      out.push_back(U'\\');
      out.push_back(c);
    } else {
      constexpr char32_t kHex[] = U"0123456789abcdef";
      out += U"\\x{";
      bool started = false;
      for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (static_cast<unsigned>(c) >> shift) & 0xFu;
        if (digit != 0 || started || shift == 0) {
          out.push_back(kHex[digit]);
          started = true;
        }
      }
      out.push_back(U'}');
    }
  }
  return out;
}

}  // namespace base::detail
