#pragma once
// Regular expressions over std::u32string, through PCRE2 with 32-bit code
// units, UTF and Unicode properties (UCP) on, JIT-compiled where available.
//
// A `Regex` is compiled once (a `static const` or a member) and may be
// matched from many threads at once. Every offset is a code-point index into
// the subject. Never use std::regex in this project.
//
// PCRE2 versions differ on what \w means with UCP; where a pattern needs
// "letters, digits and underscore" exactly, spell the class out.
// Likewise \s is not the engine's whitespace set (base::unicode::is_whitespace):
// it leaves out U+001C..U+001F and includes U+180E. Where a pattern must
// agree with that set, splice in kWhitespaceClass instead.
//
// Subjects may hold values that are not Unicode scalar values (surrogates,
// values above U+10FFFF). They never crash a match: such a subject is matched
// as if each of those values were U+FFFD, and offsets and group texts still
// refer to the original subject. The wrapper checks the subject itself (a
// single call only the part the match can inspect, an iterating call the
// whole subject once), matches valid text in place with PCRE2's own check
// switched off, and matches a cleaned copy otherwise.
//
// Matching errors other than "no match" (PCRE2's match or depth limits on a
// pathological pattern) throw RegexError.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class RegexFlags : unsigned {
  none = 0,
  case_insensitive = 1u << 0,  // Unicode simple case matching
  multiline = 1u << 1,         // ^ and $ match at line breaks
  dot_all = 1u << 2,           // . matches line breaks
  extended = 1u << 3,          // whitespace and # comments in the pattern are ignored
  // The pattern is checked and compiled at construction, but its JIT
  // compilation waits for the first match or for prepare(). For large
  // patterns built where start-up time counts; matching is the same.
  deferred_jit = 1u << 4,
};
constexpr RegexFlags operator|(RegexFlags a, RegexFlags b) {
  return static_cast<RegexFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_flag(RegexFlags set, RegexFlags f) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(f)) != 0;
}

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// A bracket expression matching exactly base::unicode::is_whitespace, to be
// spliced into patterns in place of \s.
inline constexpr std::u32string_view kWhitespaceClass =
    U"[\\t-\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
    U"\\x{205f}\\x{3000}]";

// A group's span [start, end) in code points; an unset group has start == npos.
struct Span {
  std::size_t start = npos;
  std::size_t end = npos;
  bool matched() const { return start != npos; }
  std::size_t size() const { return matched() ? end - start : 0; }
  bool operator==(const Span&) const = default;
};

class Regex;
namespace detail {
struct GroupNames;
}

// One match: group 0 is the whole match. Holds a view of the subject, so
// the subject must outlive the match.
class Match {
 public:
  std::size_t start(std::size_t group = 0) const { return spans_.at(group).start; }
  std::size_t end(std::size_t group = 0) const { return spans_.at(group).end; }
  Span span(std::size_t group = 0) const { return spans_.at(group); }
  // By group name. A name the pattern does not define throws
  // std::out_of_range, as an out-of-range group number does.
  Span span(std::string_view name) const;
  // False for an unset group and for a group the pattern does not have.
  bool matched(std::size_t group) const { return group < spans_.size() && spans_[group].matched(); }
  bool matched(std::string_view name) const;
  // The text of a group; empty for an unset group.
  std::u32string_view str(std::size_t group = 0) const;
  std::u32string_view str(std::string_view name) const;
  // Number of groups including group 0.
  std::size_t size() const { return spans_.size(); }
  std::u32string_view subject() const { return subject_; }

 private:
  friend class Regex;
  Match(std::u32string_view subject, std::vector<Span> spans, const detail::GroupNames* names)
      : subject_(subject), spans_(std::move(spans)), names_(names) {}
  std::u32string_view subject_;
  std::vector<Span> spans_;
  // Owned by the compiled pattern; stays put when the Regex object is moved.
  const detail::GroupNames* names_ = nullptr;
};

class Regex {
 public:
  // Throws RegexError with PCRE2's message and offset on a bad pattern.
  explicit Regex(std::u32string_view pattern, RegexFlags flags = RegexFlags::none);
  // Convenience for patterns written in UTF-8.
  static Regex from_utf8(std::string_view pattern, RegexFlags flags = RegexFlags::none);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  // A moved-from Regex may only be assigned to or destroyed. Matches taken
  // from it stay valid, since they refer to the compiled pattern.
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Leftmost match starting at or after `pos`, considering the subject only
  // up to `endpos` (exclusive). Look-behind may see characters before `pos`
  // but never past `endpos`. A pos or endpos past the subject's end is taken
  // as its end; a pos past endpos finds nothing (this holds for match_at too).
  std::optional<Match> search(std::u32string_view subject, std::size_t pos = 0,
                              std::size_t endpos = npos) const;
  // A match that begins exactly at `pos` (not necessarily reaching the end).
  std::optional<Match> match_at(std::u32string_view subject, std::size_t pos = 0,
                                std::size_t endpos = npos) const;
  // A match that covers the whole subject.
  std::optional<Match> full_match(std::u32string_view subject) const;
  bool contains(std::u32string_view subject) const { return search(subject).has_value(); }

  // All non-overlapping matches, left to right: after an empty match at p
  // the next match may not be empty at p; it may be a non-empty match
  // starting at p, or any match further on (so "x*" over "axb" gives (0,0)
  // (1,2) (2,2) (3,3)). replace and split step through the subject the same
  // way.
  std::vector<Match> find_all(std::u32string_view subject) const;
  void for_each(std::u32string_view subject, const std::function<void(const Match&)>& fn) const;

  // Replace matches (all of them when `count` is 0) with what `fn` returns.
  std::u32string replace(std::u32string_view subject,
                         const std::function<std::u32string(const Match&)>& fn,
                         std::size_t count = 0) const;
  // Replace matches with a template: \0..\99 or \g<name> / \g<number> insert a
  // group (an unset group inserts nothing), \\ is a backslash; \n and \t are a
  // line break and a tab. Any other backslash escape, and a reference to a
  // group the pattern does not have, throws RegexError (checked before any
  // matching, so also when nothing matches).
  std::u32string replace(std::u32string_view subject, std::u32string_view templ,
                         std::size_t count = 0) const;

  // replace over `text` itself: where nothing matches, `text` is left as it
  // is and no copy is made (a rule list over a long text, where most rules
  // find nothing). True when something was replaced.
  bool replace_in_place(std::u32string& text, const std::function<std::u32string(const Match&)>& fn) const;
  bool replace_in_place(std::u32string& text, std::u32string_view templ) const;

  // replace for a caller that knows where matches can start: only the
  // positions of `starts` (ascending) are tried, each anchored there, so a
  // scan cheaper than the pattern's own can pass over text that cannot
  // match. When no match starts anywhere else and the pattern has neither
  // backtracking verbs nor \K, the result is exactly replace's.
  std::u32string replace_at_starts(std::u32string_view subject, const std::vector<std::size_t>& starts,
                                   const std::function<std::u32string(const Match&)>& fn) const;
  // replace_in_place with a template, with the same promise.
  bool replace_in_place_at_starts(std::u32string& text, const std::vector<std::size_t>& starts,
                                  std::u32string_view templ) const;
  // for_each with the same promise.
  void for_each_at_starts(std::u32string_view subject, const std::vector<std::size_t>& starts,
                          const std::function<void(const Match&)>& fn) const;

  // Split at every match (groups are not returned). A subject without a
  // match gives one piece; a match at either end gives an empty piece there.
  std::vector<std::u32string> split(std::u32string_view subject) const;

  // Finishes a deferred JIT compilation now (nothing otherwise). May run on
  // any thread while others match: a match that needs the compiled code
  // waits for it.
  void prepare() const;

  // Number of capturing groups (not counting group 0).
  std::size_t group_count() const;
  // Index of a named group, or npos.
  std::size_t group_index(std::string_view name) const;
  const std::u32string& pattern() const;

 private:
  // replace_in_place, trying only `starts` when given.
  bool replace_in_place_among(std::u32string& text, std::u32string_view templ,
                              const std::vector<std::size_t>* starts) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace base
