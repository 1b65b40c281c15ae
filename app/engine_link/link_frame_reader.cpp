#include "app/engine_link/link_frame_reader.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace app {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the well-formed UTF-8 sequence that starts at `p` with a
// byte of 0x80 or above, or 0 when it is not one (overlong forms,
// surrogates and code points above U+10FFFF are not).
std::size_t utf8SequenceLength(const char* p, const char* end) {
  auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

// Where each key of one object being read stands among its members, so
// that a repeated key is found at once however many members came before:
// a short object is searched, a long one is looked up by hash.
class MemberIndex {
 public:
  using Members = std::vector<std::pair<std::string, base::Json>>;
  static constexpr std::size_t kSearchedMembers = 16;

  explicit MemberIndex(const Members& members) : members_(members) {}

  // The place of the key just added last: its own, or that of the same key
  // added before.
  std::size_t placeOfLast() {
    const std::size_t last = members_.size() - 1;
    if (!slots_) {
      for (std::size_t i = 0; i < last; ++i) {
        if (members_[i].first == members_[last].first) return i;
      }
      if (members_.size() < kSearchedMembers) return last;
      slots_.emplace(members_.size() * 2, KeyHash{&members_}, SameKey{&members_});
      for (std::size_t i = 0; i < last; ++i) slots_->insert(i);
    }
    return *slots_->insert(last).first;
  }

 private:
  struct KeyHash {
    const Members* members;
    std::size_t operator()(std::size_t slot) const { return std::hash<std::string>()((*members)[slot].first); }
  };
  struct SameKey {
    const Members* members;
    bool operator()(std::size_t a, std::size_t b) const { return (*members)[a].first == (*members)[b].first; }
  };

  const Members& members_;
  std::optional<std::unordered_set<std::size_t, KeyHash, SameKey>> slots_;
};

// One reading of one text. Every read returns false as soon as the text
// leaves the shapes read here; the caller then hands the text to the full
// reader.
class LinkFrameReader::Pass {
 public:
  Pass(LinkFrameReader& reader, std::string_view text)
      : reader_(reader), p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<base::Json> run() {
    base::Json value;
    skipSpace();
    if (!readValue(value, 0)) return std::nullopt;
    skipSpace();
    if (p_ != end_) return std::nullopt;
    return value;
  }

 private:
  void skipSpace() {
    while (p_ != end_ && isSpace(*p_)) ++p_;
  }
  bool at(char c) const { return p_ != end_ && *p_ == c; }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // `depth` is the number of objects and lists open around the value.
  bool readValue(base::Json& out, std::size_t depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return readObject(out, depth + 1);
      case '[':
        return readList(out, depth + 1);
      case '"': {
        std::string text;
        if (!readString(text)) return false;
        out = base::Json(std::move(text));
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return readNumber(out);
    }
  }

  bool readObject(base::Json& out, std::size_t depth) {
    if (depth > base::OUTSIDE_JSON_MAX_DEPTH) return false;
    auto& members = reader_.members_[depth];
    MemberIndex index(members);
    const bool read = readItems('}', members, [&] {
      if (!at('"')) return false;
      std::string key;
      if (!readString(key)) return false;
      skipSpace();
      if (!at(':')) return false;
      ++p_;
      skipSpace();
      members.emplace_back(std::move(key), base::Json());
      // A repeated key keeps its first place and its last value, as the
      // full reader has it.
      const std::size_t slot = index.placeOfLast();
      if (slot + 1 != members.size()) members.pop_back();
      return readValue(members[slot].second, depth);
    });
    if (!read) return false;
    out = base::Json(base::Json::value_t::object);
    auto& object = out.get_ref<base::Json::object_t&>();
    object.reserve(members.size());
    for (auto& [key, value] : members) object.emplace_back(std::move(key), std::move(value));
    members.clear();
    return true;
  }

  bool readList(base::Json& out, std::size_t depth) {
    if (depth > base::OUTSIDE_JSON_MAX_DEPTH) return false;
    auto& elements = reader_.elements_[depth];
    const bool read = readItems(']', elements, [&] {
      elements.emplace_back();
      return readValue(elements.back(), depth);
    });
    if (!read) return false;
    out = base::Json(base::Json::value_t::array);
    auto& list = out.get_ref<base::Json::array_t&>();
    list.reserve(elements.size());
    for (base::Json& element : elements) list.push_back(std::move(element));
    elements.clear();
    return true;
  }

  // From the opening bracket to past `close`: the items, each read by
  // `readItem` into `scratch`, with commas between them.
  template <class Scratch, class ReadItem>
  bool readItems(char close, Scratch& scratch, ReadItem&& readItem) {
    ++p_;
    scratch.clear();
    skipSpace();
    if (!at(close)) {
      for (;;) {
        skipSpace();
        if (!readItem()) return false;
        skipSpace();
        if (!at(',')) break;
        ++p_;
      }
      if (!at(close)) return false;
    }
    ++p_;
    return true;
  }

  // The four hexadecimal digits after "\u" at p_, as a number.
  bool readHex4(std::uint32_t& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char c = *p_;
      unit <<= 4;
      if (isDigit(c)) {
        unit |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // From the "u" of a \u escape to past it (and past the low half of a
  // surrogate pair), its character appended as UTF-8. A lone half of a
  // pair is no JSON text: left to the full reader to say so.
  bool readUnicodeEscape(std::string& out) {
    ++p_;
    std::uint32_t code = 0;
    if (!readHex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      std::uint32_t low = 0;
      if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
  }

  // From the opening quote to past the closing one.
  bool readString(std::string& out) {
    ++p_;
    const char* run = p_;
    for (;;) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out.append(run, p_);
        ++p_;
        return true;
      }
      if (c == '\\') {
        out.append(run, p_);
        if (++p_ == end_) return false;
        switch (*p_) {
          case '"':
          case '\\':
          case '/':
            out += *p_;
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u':
            if (!readUnicodeEscape(out)) return false;
            run = p_;
            continue;
          default:
            return false;
        }
        run = ++p_;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++p_;
      } else {
        const std::size_t length = utf8SequenceLength(p_, end_);
        if (length == 0) return false;
        p_ += length;
      }
    }
  }

  // A number without a sign, fraction or exponent is unsigned, with a minus
  // sign a signed integer, otherwise a real; one beyond its type's range is
  // left to the full reader.
  bool readNumber(base::Json& out) {
    const char* start = p_;
    const bool negative = at('-');
    if (negative) ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    bool real = false;
    if (at('.')) {
      real = true;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (at('e') || at('E')) {
      real = true;
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (real) return store<double>(start, out);
    if (negative) return store<std::int64_t>(start, out);
    return store<std::uint64_t>(start, out);
  }

  template <class Number>
  bool store(const char* start, base::Json& out) {
    Number value{};
    const auto [stop, failure] = std::from_chars(start, p_, value);
    // A real beyond a double's range fails here too.
    if (failure != std::errc() || stop != p_) return false;
    out = value;
    return true;
  }

  LinkFrameReader& reader_;
  const char* p_;
  const char* end_;
};

base::Json LinkFrameReader::read(std::string_view text, base::JsonParseError& error) {
  // One scratch level per possible depth, made once, so that a reference to
  // a level stays valid while deeper levels are read.
  if (members_.size() <= base::OUTSIDE_JSON_MAX_DEPTH) {
    members_.resize(base::OUTSIDE_JSON_MAX_DEPTH + 1);
    elements_.resize(base::OUTSIDE_JSON_MAX_DEPTH + 1);
  }
  if (std::optional<base::Json> value = Pass(*this, text).run()) return std::move(*value);
  // What a stopped pass had read is let go before the full reader starts.
  for (auto& level : members_) level.clear();
  for (auto& level : elements_) level.clear();
  return base::parse_outside_json(text, error);
}

}  // namespace app
