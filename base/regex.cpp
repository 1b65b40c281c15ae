#include "base/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "base/regex_shortcuts.h"
#include "base/scalar_pass.h"
#include "base/rewrite_trail.h"
#include "base/utf.h"

namespace base {

namespace detail {

// Group names and their numbers, copied once from PCRE2's name table.
struct GroupNames {
  std::vector<std::pair<std::string, std::size_t>> entries;

  std::size_t find(std::string_view name) const {
    for (const auto& [n, index] : entries) {
      if (n == name) return index;
    }
    return npos;
  }
};

}  // namespace detail

namespace {

static_assert(sizeof(PCRE2_UCHAR32) == sizeof(char32_t));
static_assert(PCRE2_UNSET == npos, "an unset PCRE2 offset must read as an unset Span");

PCRE2_SPTR32 units(const char32_t* p) { return reinterpret_cast<PCRE2_SPTR32>(p); }

std::string pcre2_message(int code) {
  PCRE2_UCHAR32 buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
  if (n < 0) return "error " + std::to_string(code);
  return u32_to_utf8(std::u32string_view(reinterpret_cast<const char32_t*>(buffer), static_cast<std::size_t>(n)));
}

// Per-thread matching state. A compiled pattern is immutable and shared; the
// match data (ovector and the interpreter's backtracking frames) and the JIT
// stack are per thread, so concurrent matches never share mutable state and a
// thread reuses its buffers from one match to the next.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    pcre2_match_data_free(data_);
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(stack_);
  }

  pcre2_match_data* data(uint32_t pairs) {
    if (pairs > pairs_) {
      pcre2_match_data_free(data_);
      data_ = pcre2_match_data_create(pairs, nullptr);
      pairs_ = data_ != nullptr ? pairs : 0;
      if (data_ == nullptr) throw std::bad_alloc();
    }
    return data_;
  }

  // A match context carrying this thread's JIT stack. The default JIT stack
  // (32 KiB on the machine stack) is too small for some patterns on long
  // subjects; this one grows on demand up to kMaxStack.
  pcre2_match_context* context() {
    if (context_ == nullptr) {
      context_ = pcre2_match_context_create(nullptr);
      if (context_ == nullptr) throw std::bad_alloc();
      stack_ = pcre2_jit_stack_create(kStartStack, kMaxStack, nullptr);
      if (stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
    return context_;
  }

 private:
  static constexpr PCRE2_SIZE kStartStack = 32 * 1024;
  static constexpr PCRE2_SIZE kMaxStack = 1024 * 1024;
  pcre2_match_data* data_ = nullptr;
  uint32_t pairs_ = 0;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
};

thread_local Scratch scratch;


// 1 for a surrogate or a value above U+10FFFF, else 0.
uint32_t is_bad_unit(uint32_t v) {
  return static_cast<uint32_t>(v - 0xD800u < 0x800u) | static_cast<uint32_t>(v > 0x10FFFFu);
}

// Four code units at a time (a GCC vector: plain vector registers where the
// target has them, ordinary arithmetic otherwise).
using Units4 = uint32_t __attribute__((vector_size(16)));

Units4 load4(const char32_t* p) {
  Units4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Non-zero lanes for surrogates and values above U+10FFFF, with shifts,
// adds and exclusive ors only: v ^ 0xD800 is below 0x800 exactly for a
// surrogate (its top bits then give 0, and 0 - 1 sets the sign bit); v >>
// 16 is above 0x10 exactly for a value past U+10FFFF (adding 0xFFEF then
// carries into bit 16).
Units4 bad_units(Units4 v) { return (((v >> 16) + 0xFFEFu) >> 16) | ((((v ^ 0xD800u) >> 11) - 1u) >> 31); }

// The bitwise or of 16 code units: no unit is above it, so where it is
// small the whole block is.
uint32_t or_of_16(const char32_t* p) {
  const Units4 all = load4(p) | load4(p + 4) | load4(p + 8) | load4(p + 12);
  return all[0] | all[1] | all[2] | all[3];
}

// The bitwise or of 64 code units: one reduction and one branch for a
// stretch that long.
uint32_t or_of_64(const char32_t* p) {
  Units4 all = load4(p);
  for (std::size_t k = 4; k < 64; k += 4) all |= load4(p + k);
  return all[0] | all[1] | all[2] | all[3];
}

// Runs before almost every match, so it is written for speed: a stretch of
// 64, then a block of 16, below the surrogates (most text) costs a few
// vector ors; any other block is checked lane by lane without a branch.
bool all_scalars(std::u32string_view s) {
  const char32_t* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i + 64 <= n && or_of_64(p + i) < 0xD800u) i += 64;
  for (; i + 16 <= n; i += 16) {
    if (or_of_16(p + i) < 0xD800u) continue;
    const Units4 bad = bad_units(load4(p + i)) | bad_units(load4(p + i + 4)) | bad_units(load4(p + i + 8)) |
                       bad_units(load4(p + i + 12));
    if ((bad[0] | bad[1] | bad[2] | bad[3]) != 0) return false;
  }
  for (; i < n; ++i) {
    if (is_bad_unit(static_cast<uint32_t>(p[i])) != 0) return false;
  }
  return true;
}

// Open ScalarPass scopes of this thread.
thread_local int t_scalar_passes = 0;

// Whether `s` may be matched in place: it holds only scalar values, as an
// open pass promises without a look (debug builds look anyway).
bool scalar_subject(std::u32string_view s) {
  if (t_scalar_passes == 0) return all_scalars(s);
#ifndef NDEBUG
  if (!all_scalars(s)) {
    std::fputs("base::ScalarPass: a subject inside the pass holds a value that is not a scalar value\n", stderr);
    std::abort();
  }
#endif
  return true;
}

// Whether `s` holds a decimal digit other than 0-9, as PCRE2 itself reads
// \d. Every such digit lies at U+0660 or above, which dictated text rarely
// reaches, so the property lookup runs on few characters.
bool has_other_digit(const char32_t* s, std::size_t n) {
  static pcre2_code* const digit = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    constexpr char32_t kDigit[] = U"\\d";
    return pcre2_compile(units(kDigit), 2, PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED, &error, &offset, nullptr);
  }();
  std::size_t i = 0;
  // Stretches of 64 and blocks of 16 with nothing that high are passed over
  // without a branch per character.
  while (i < n) {
    if (i + 64 <= n && or_of_64(s + i) < 0x660u) {
      i += 64;
      continue;
    }
    if (i + 16 <= n) {
      if (or_of_16(s + i) < 0x660u) {
        i += 16;
        continue;
      }
    }
    const std::size_t end = std::min(n, i + 16);
    for (; i < end; ++i) {
      if (s[i] < 0x660) continue;
      if (digit == nullptr) return true;
      pcre2_match_data* md = scratch.data(1);
      if (pcre2_match(digit, units(s + i), 1, 0, PCRE2_NO_UTF_CHECK, md, nullptr) >= 0) return true;
    }
  }
  return false;
}

// Same length as `s`, so every offset still refers to the original subject.
std::u32string sanitized(std::u32string_view s) {
  std::u32string out(s);
  for (char32_t& c : out) {
    if (is_bad_unit(static_cast<uint32_t>(c)) != 0) c = kReplacementChar;
  }
  return out;
}

enum class Anchor { none = 0, start = 1, both = 2 };

// Shorter runs occur in almost any text and would only add a scan.
constexpr std::size_t kMinGateLength = 3;

}  // namespace

struct Regex::Impl {
  std::u32string pattern;
  uint32_t options = 0;
  // Code for unanchored search, plus variants compiled with PCRE2_ANCHORED
  // and PCRE2_ANCHORED | PCRE2_ENDANCHORED on first use: the JIT honours
  // anchoring only when it is compiled in, and match-time anchoring would
  // drop to the interpreter.
  struct Code {
    pcre2_code* code = nullptr;
    bool jit = false;  // JIT compilation succeeded
  };
  // With deferred JIT, `main` is interpreter code until ensure_jit() has
  // run; every match that runs `main` calls it first.
  mutable Code main;
  bool defer_jit = false;
  mutable std::once_flag jit_once;
  mutable Code anchored[2];
  mutable std::once_flag anchored_once[2];
  uint32_t pairs = 1;  // ovector pairs: capturing groups + 1
  std::size_t lookbehind = 1;  // characters a match may inspect before its start
  // A plain search for a run of characters every match contains (see
  // regex_shortcuts.h); where it finds nothing, the pattern has no match and
  // the pattern's own, often far slower, scan is skipped.
  Code gate;
  // The same pattern with ASCII digit ranges (see regex_shortcuts.h), run on
  // subjects without other digits; null when the pattern has no \d.
  std::unique_ptr<Impl> ascii_digits;
  detail::GroupNames names;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_code_free(main.code);
    pcre2_code_free(anchored[0].code);
    pcre2_code_free(anchored[1].code);
    pcre2_code_free(gate.code);
  }

  static Code compile(std::u32string_view pattern, uint32_t options, bool jit = true) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* c = pcre2_compile(units(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
    if (c == nullptr) {
      throw RegexError("invalid regular expression \"" + u32_to_utf8(pattern) + "\" at offset " +
                       std::to_string(offset) + ": " + pcre2_message(error));
    }
    // Without JIT (unsupported platform, no executable memory) the
    // interpreter runs the same pattern.
    return Code{c, jit && pcre2_jit_compile(c, PCRE2_JIT_COMPLETE) == 0};
  }

  // PCRE2 must not JIT-compile code that another thread is matching, so a
  // deferred compilation runs once, and every match waits for it.
  void ensure_jit() const {
    if (!defer_jit) return;
    std::call_once(jit_once, [this] { main.jit = pcre2_jit_compile(main.code, PCRE2_JIT_COMPLETE) == 0; });
  }

  // The code to run for `anchor` and the match-time options it still needs.
  std::pair<const Code&, uint32_t> code_for(Anchor anchor) const {
    if (anchor == Anchor::none) return {main, 0};
    const int i = anchor == Anchor::start ? 0 : 1;
    const uint32_t extra = anchor == Anchor::start ? PCRE2_ANCHORED : PCRE2_ANCHORED | PCRE2_ENDANCHORED;
    std::call_once(anchored_once[i], [&] {
      try {
        anchored[i] = compile(pattern, options | extra);
      } catch (const RegexError&) {
        anchored[i] = Code{};  // cannot happen for a pattern that compiled; anchor at match time
      }
    });
    if (anchored[i].code != nullptr) return {anchored[i], 0};
    return {main, extra};
  }

  // False only when no match can start at or after `pos` in
  // subject[0, length): the required run does not occur there. A failing
  // gate (no JIT, a matching error) lets the pattern decide.
  bool gate_finds(const char32_t* subject, std::size_t length, std::size_t pos) const {
    if (gate.code == nullptr || !gate.jit) return true;
    pcre2_match_data* md = scratch.data(1);
    const int rc =
        pcre2_jit_match(gate.code, units(subject), length, pos, PCRE2_NO_UTF_CHECK, md, scratch.context());
    return rc != PCRE2_ERROR_NOMATCH;
  }

  // The code that matches subject[from, to) fastest with the same result.
  const Impl& for_subject(const char32_t* subject, std::size_t from, std::size_t to) const {
    if (ascii_digits == nullptr || has_other_digit(subject + from, to - from)) return *this;
    return *ascii_digits;
  }

  // One match attempt over subject[0, length) from `pos`; the caller has
  // made sure the subject holds only scalar values. On a match, `spans`
  // receives every group.
  bool exec(Anchor anchor, const char32_t* subject, std::size_t length, std::size_t pos, uint32_t opts,
            std::vector<Span>& spans) const {
    const auto [c, extra] = code_for(anchor);
    if (&c == &main) ensure_jit();
    pcre2_match_data* md = scratch.data(pairs);
    opts |= PCRE2_NO_UTF_CHECK;
    // A JIT-compiled pattern runs directly, skipping pcre2_match's per-call
    // set-up, which dominates when iterating over many short matches.
    int rc = extra == 0 && c.jit
                 ? pcre2_jit_match(c.code, units(subject), length, pos, opts, md, scratch.context())
                 : pcre2_match(c.code, units(subject), length, pos, opts | extra, md, scratch.context());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // Deep backtracking on a long subject: the interpreter keeps its
      // frames on the heap and has a far higher limit.
      rc = pcre2_match(c.code, units(subject), length, pos, opts | extra | PCRE2_NO_JIT, md, scratch.context());
    }
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw RegexError("regular expression match failed: " + pcre2_message(rc));
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    spans.resize(pairs);
    // rc == 0 would mean the ovector is too small; it is sized from the pattern.
    const uint32_t set = rc == 0 ? pairs : static_cast<uint32_t>(rc);
    for (uint32_t i = 0; i < pairs; ++i) {
      if (i < set) {
        spans[i] = Span{ov[2 * i], ov[2 * i + 1]};
      } else {
        spans[i] = Span{};
      }
    }
    return true;
  }

  // A single match. Only the part of the subject the match can inspect is
  // validated: from the longest look-behind (plus one character for the
  // one-character peeks of \b and multiline ^) before `pos` up to `length`,
  // which is also what PCRE2's own check covers. Only when that part holds a
  // surrogate or an out-of-range value is a cleaned copy made and matched.
  bool once(Anchor anchor, std::u32string_view subject, std::size_t length, std::size_t pos,
            std::vector<Span>& spans) const {
    const std::size_t from = pos > lookbehind ? pos - lookbehind : 0;
    const bool gated = anchor == Anchor::none;
    if (scalar_subject(subject.substr(from, length - from))) {
      if (gated && !gate_finds(subject.data(), length, pos)) return false;
      return for_subject(subject.data(), from, length).exec(anchor, subject.data(), length, pos, 0, spans);
    }
    const std::u32string clean = sanitized(subject.substr(0, length));
    if (gated && !gate_finds(clean.data(), length, pos)) return false;
    return for_subject(clean.data(), from, length).exec(anchor, clean.data(), length, pos, 0, spans);
  }

  // The subject's units as an iterating call matches them: the subject
  // itself when it holds only scalar values, else `clean`, made here, a
  // copy of the same length with U+FFFD in their place.
  static const char32_t* checked(std::u32string_view subject, std::u32string& clean) {
    if (scalar_subject(subject)) return subject.data();
    clean = sanitized(subject);
    return clean.data();
  }

  // Every non-overlapping match, left to right. The subject is validated
  // once up front (and cleaned if needed) so that the loop can skip PCRE2's
  // own check on each call. After an empty match at p the next match may not
  // be empty at p (it may be a longer match at p or any match after p), so
  // that finding, replacing and splitting agree on the same matches.
  // `on_match` returns false to stop. With `starts` (ascending) only those
  // positions are tried, anchored; one inside or before the last match is
  // passed over.
  template <typename F>
  void each(std::u32string_view subject, std::vector<Span>& spans, F&& on_match,
            const std::vector<std::size_t>* starts = nullptr) const {
    if (starts != nullptr && starts->empty()) return;
    std::u32string clean;
    const char32_t* data = checked(subject, clean);
    const std::size_t n = subject.size();
    if (!gate_finds(data, n, 0)) return;
    const Impl& run = for_subject(data, 0, n);
    std::size_t pos = 0;
    uint32_t opts = 0;
    // A match can end before its start only through \K tricks; never go back.
    const auto advance = [&](std::size_t from) {
      const Span whole = spans[0];
      pos = std::max(whole.end, from);
      opts = whole.end <= whole.start ? PCRE2_NOTEMPTY_ATSTART : 0;
    };
    if (starts == nullptr) {
      while (pos <= n) {
        if (!run.exec(Anchor::none, data, n, pos, opts, spans)) return;
        if (!on_match()) return;
        advance(pos);
      }
      return;
    }
    for (const std::size_t start : *starts) {
      if (start < pos || start > n) continue;
      if (!run.exec(Anchor::start, data, n, start, start == pos ? opts : 0, spans)) continue;
      if (!on_match()) return;
      advance(start);
    }
  }
};

ScalarPass::ScalarPass(std::initializer_list<std::u32string_view> texts) {
  // A nested pass checks its own texts too: they may come from anywhere, and
  // one that fails suspends the passes around it until it closes.
  for (const std::u32string_view text : texts) {
    if (!all_scalars(text)) {
      suspended_ = t_scalar_passes;
      t_scalar_passes = 0;
      return;
    }
  }
  open_ = true;
  ++t_scalar_passes;
}

ScalarPass::~ScalarPass() {
  if (open_) {
    --t_scalar_passes;
  } else {
    t_scalar_passes = suspended_;
  }
}

Span Match::span(std::string_view name) const {
  const std::size_t index = names_ != nullptr ? names_->find(name) : npos;
  if (index == npos || index >= spans_.size()) throw std::out_of_range("no group named " + std::string(name));
  return spans_[index];
}

bool Match::matched(std::string_view name) const {
  const std::size_t index = names_ != nullptr ? names_->find(name) : npos;
  return index != npos && matched(index);
}

std::u32string_view Match::str(std::size_t group) const {
  const Span s = spans_.at(group);
  if (!s.matched()) return {};
  return subject_.substr(s.start, s.end - s.start);
}

std::u32string_view Match::str(std::string_view name) const {
  const Span s = span(name);
  if (!s.matched()) return {};
  return subject_.substr(s.start, s.end - s.start);
}

Regex::Regex(std::u32string_view pattern, RegexFlags flags) : impl_(std::make_unique<Impl>()) {
  uint32_t options = PCRE2_UTF | PCRE2_UCP;
  if (has_flag(flags, RegexFlags::case_insensitive)) options |= PCRE2_CASELESS;
  if (has_flag(flags, RegexFlags::multiline)) options |= PCRE2_MULTILINE;
  if (has_flag(flags, RegexFlags::dot_all)) options |= PCRE2_DOTALL;
  if (has_flag(flags, RegexFlags::extended)) options |= PCRE2_EXTENDED;
  impl_->pattern = std::u32string(pattern);
  impl_->options = options;
  impl_->defer_jit = has_flag(flags, RegexFlags::deferred_jit);
  impl_->main = Impl::compile(pattern, options, !impl_->defer_jit);

  uint32_t captures = 0;
  pcre2_pattern_info(impl_->main.code, PCRE2_INFO_CAPTURECOUNT, &captures);
  impl_->pairs = captures + 1;
  uint32_t lookbehind = 0;
  pcre2_pattern_info(impl_->main.code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
  impl_->lookbehind = std::size_t{lookbehind} + 1;
  const std::u32string required = detail::required_literal(pattern, has_flag(flags, RegexFlags::extended));
  if (required.size() >= kMinGateLength) {
    try {
      impl_->gate = Impl::compile(detail::escape_literal(required), options);
    } catch (const RegexError&) {
      impl_->gate = Impl::Code{};  // only a shortcut: the pattern runs ungated
    }
  }

  const std::u32string ascii = detail::ascii_digit_form(pattern);
  if (!ascii.empty()) {
    try {
      auto variant = std::make_unique<Impl>();
      variant->pattern = ascii;
      variant->options = options;
      variant->defer_jit = impl_->defer_jit;
      variant->main = Impl::compile(ascii, options, !variant->defer_jit);
      uint32_t variant_captures = 0;
      pcre2_pattern_info(variant->main.code, PCRE2_INFO_CAPTURECOUNT, &variant_captures);
      variant->pairs = variant_captures + 1;
      if (variant->pairs == impl_->pairs) impl_->ascii_digits = std::move(variant);
    } catch (const RegexError&) {
      // only a shortcut: the pattern runs as written
    }
  }

  uint32_t count = 0;
  uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(impl_->main.code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(impl_->main.code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(impl_->main.code, PCRE2_INFO_NAMETABLE, &table);
  // Each entry: the group number in the first code unit, then the name,
  // zero-terminated, padded to entry_size units.
  for (uint32_t i = 0; i < count; ++i) {
    const PCRE2_UCHAR32* entry = table + static_cast<std::size_t>(i) * entry_size;
    const auto* name = reinterpret_cast<const char32_t*>(entry + 1);
    std::size_t len = 0;
    while (len + 1 < entry_size && name[len] != 0) ++len;
    impl_->names.entries.emplace_back(u32_to_utf8(std::u32string_view(name, len)), entry[0]);
  }
}

Regex Regex::from_utf8(std::string_view pattern, RegexFlags flags) { return Regex(utf8_to_u32(pattern), flags); }

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<Match> Regex::search(std::u32string_view subject, std::size_t pos, std::size_t endpos) const {
  const std::size_t length = std::min(endpos, subject.size());
  pos = std::min(pos, subject.size());
  if (pos > length) return std::nullopt;
  std::vector<Span> spans;
  if (!impl_->once(Anchor::none, subject, length, pos, spans)) return std::nullopt;
  return Match(subject, std::move(spans), &impl_->names);
}

std::optional<Match> Regex::match_at(std::u32string_view subject, std::size_t pos, std::size_t endpos) const {
  const std::size_t length = std::min(endpos, subject.size());
  pos = std::min(pos, subject.size());
  if (pos > length) return std::nullopt;
  std::vector<Span> spans;
  if (!impl_->once(Anchor::start, subject, length, pos, spans)) return std::nullopt;
  return Match(subject, std::move(spans), &impl_->names);
}

std::optional<Match> Regex::full_match(std::u32string_view subject) const {
  std::vector<Span> spans;
  if (!impl_->once(Anchor::both, subject, subject.size(), 0, spans)) return std::nullopt;
  return Match(subject, std::move(spans), &impl_->names);
}

std::vector<Match> Regex::find_all(std::u32string_view subject) const {
  std::vector<Match> out;
  std::vector<Span> spans;
  impl_->each(subject, spans, [&] {
    out.push_back(Match(subject, spans, &impl_->names));
    return true;
  });
  return out;
}

void Regex::for_each(std::u32string_view subject, const std::function<void(const Match&)>& fn) const {
  Match m(subject, {}, &impl_->names);  // refilled in place for every match
  impl_->each(subject, m.spans_, [&] {
    fn(m);
    return true;
  });
}

namespace {

// The output of a replacement, started at the first match only, so that a
// subject without a match costs no copy. The replacements that changed
// something go to the rewrite trail recording on the thread, if any.
class ReplacedText {
 public:
  explicit ReplacedText(std::u32string_view subject) : subject_(subject) {}
  // The subject up to `start`, then what `emit` appends; the subject
  // continues at `end`.
  template <typename Emit>
  void replace(std::size_t start, std::size_t end, Emit&& emit) {
    if (!started_) {
      out_.reserve(subject_.size());
      started_ = true;
    }
    out_.append(subject_.substr(last_, start - last_));
    const std::size_t at = out_.size();
    emit(out_);
    if (depth_.reports() && std::u32string_view(out_).substr(at) != subject_.substr(start, end - start)) {
      replacements_.push_back(Replacement{start, end, out_.size() - at});
    }
    last_ = end;
  }
  bool started() const { return started_; }
  std::u32string finish() && {
    report();
    if (!started_) return std::u32string(subject_);
    out_.append(subject_.substr(last_));
    return std::move(out_);
  }
  // For a caller that keeps the subject when nothing matched.
  void finish_unchanged() { report(); }

 private:
  // A call that changed nothing has nothing to say.
  void report() {
    if (!replacements_.empty()) depth_.report(subject_.size(), replacements_);
  }

  std::u32string_view subject_;
  std::u32string out_;
  std::size_t last_ = 0;
  bool started_ = false;
  detail::ReplaceDepth depth_;
  std::vector<Replacement> replacements_;
};

}  // namespace

std::u32string Regex::replace(std::u32string_view subject, const std::function<std::u32string(const Match&)>& fn,
                              std::size_t count) const {
  ReplacedText out(subject);
  std::size_t done = 0;
  Match m(subject, {}, &impl_->names);
  impl_->each(subject, m.spans_, [&] {
    const Span whole = m.spans_[0];
    out.replace(whole.start, whole.end, [&](std::u32string& o) { o += fn(m); });
    return count == 0 || ++done < count;
  });
  return std::move(out).finish();
}

bool Regex::replace_in_place(std::u32string& text, const std::function<std::u32string(const Match&)>& fn) const {
  ReplacedText out(text);
  Match m(text, {}, &impl_->names);
  impl_->each(text, m.spans_, [&] {
    const Span whole = m.spans_[0];
    out.replace(whole.start, whole.end, [&](std::u32string& o) { o += fn(m); });
    return true;
  });
  if (!out.started()) {
    out.finish_unchanged();
    return false;
  }
  text = std::move(out).finish();
  return true;
}

std::u32string Regex::replace_at_starts(std::u32string_view subject, const std::vector<std::size_t>& starts,
                                        const std::function<std::u32string(const Match&)>& fn) const {
  ReplacedText out(subject);
  Match m(subject, {}, &impl_->names);
  impl_->each(
      subject, m.spans_,
      [&] {
        const Span whole = m.spans_[0];
        out.replace(whole.start, whole.end, [&](std::u32string& o) { o += fn(m); });
        return true;
      },
      &starts);
  return std::move(out).finish();
}

void Regex::for_each_at_starts(std::u32string_view subject, const std::vector<std::size_t>& starts,
                               const std::function<void(const Match&)>& fn) const {
  Match m(subject, {}, &impl_->names);
  impl_->each(
      subject, m.spans_,
      [&] {
        fn(m);
        return true;
      },
      &starts);
}

namespace {

// A parsed replacement template: literal runs and group references.
struct TemplatePart {
  std::u32string literal;
  std::size_t group = npos;  // npos for a literal part
};

std::vector<TemplatePart> parse_template(std::u32string_view templ, std::size_t group_count,
                                         const detail::GroupNames& names) {
  std::vector<TemplatePart> parts;
  std::u32string literal;
  auto flush = [&] {
    if (!literal.empty()) parts.push_back(TemplatePart{std::move(literal), npos});
    literal.clear();
  };
  auto add_group = [&](std::size_t g) {
    if (g > group_count) throw RegexError("invalid group reference " + std::to_string(g) + " in replacement template");
    flush();
    parts.push_back(TemplatePart{{}, g});
  };
  auto is_digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };

  for (std::size_t i = 0; i < templ.size(); ++i) {
    const char32_t c = templ[i];
    if (c != U'\\') {
      literal.push_back(c);
      continue;
    }
    if (i + 1 >= templ.size()) throw RegexError("replacement template ends with a lone backslash");
    const char32_t e = templ[++i];
    if (e == U'\\') {
      literal.push_back(U'\\');
    } else if (e == U'n') {
      literal.push_back(U'\n');
    } else if (e == U't') {
      literal.push_back(U'\t');
    } else if (is_digit(e)) {
      std::size_t g = e - U'0';
      if (i + 1 < templ.size() && is_digit(templ[i + 1])) g = g * 10 + (templ[++i] - U'0');
      add_group(g);
    } else if (e == U'g') {
      const std::size_t close = templ.find(U'>', i + 1);
      if (i + 1 >= templ.size() || templ[i + 1] != U'<' || close == std::u32string_view::npos || close == i + 2) {
        throw RegexError("malformed \\g<...> group reference in replacement template");
      }
      const std::u32string_view ref = templ.substr(i + 2, close - i - 2);
      i = close;
      if (std::all_of(ref.begin(), ref.end(), is_digit)) {
        if (ref.size() > 9) throw RegexError("invalid group reference " + u32_to_utf8(ref) + " in replacement template");
        std::size_t g = 0;
        for (char32_t d : ref) g = g * 10 + (d - U'0');
        add_group(g);
      } else {
        const std::string name = u32_to_utf8(ref);
        const std::size_t g = names.find(name);
        if (g == npos) throw RegexError("unknown group name " + name + " in replacement template");
        add_group(g);
      }
    } else {
      throw RegexError("bad escape \\" + u32_to_utf8(e) + " in replacement template");
    }
  }
  flush();
  return parts;
}

}  // namespace

namespace {

// `parts` filled in from one match's groups, appended to `out`.
void append_template(std::u32string& out, const std::vector<TemplatePart>& parts, std::u32string_view subject,
                     const std::vector<Span>& spans) {
  for (const TemplatePart& p : parts) {
    if (p.group == npos) {
      out += p.literal;
    } else if (spans[p.group].matched()) {
      const Span s = spans[p.group];
      out.append(subject.substr(s.start, s.end - s.start));
    }
  }
}

}  // namespace

std::u32string Regex::replace(std::u32string_view subject, std::u32string_view templ, std::size_t count) const {
  const std::vector<TemplatePart> parts = parse_template(templ, group_count(), impl_->names);
  ReplacedText out(subject);
  std::size_t done = 0;
  std::vector<Span> spans;
  impl_->each(subject, spans, [&] {
    out.replace(spans[0].start, spans[0].end,
                [&](std::u32string& o) { append_template(o, parts, subject, spans); });
    return count == 0 || ++done < count;
  });
  return std::move(out).finish();
}

bool Regex::replace_in_place(std::u32string& text, std::u32string_view templ) const {
  return replace_in_place_among(text, templ, nullptr);
}

bool Regex::replace_in_place_at_starts(std::u32string& text, const std::vector<std::size_t>& starts,
                                       std::u32string_view templ) const {
  return replace_in_place_among(text, templ, &starts);
}

bool Regex::replace_in_place_among(std::u32string& text, std::u32string_view templ,
                                   const std::vector<std::size_t>* starts) const {
  const std::vector<TemplatePart> parts = parse_template(templ, group_count(), impl_->names);
  ReplacedText out(text);
  std::vector<Span> spans;
  impl_->each(
      text, spans,
      [&] {
        out.replace(spans[0].start, spans[0].end,
                    [&](std::u32string& o) { append_template(o, parts, text, spans); });
        return true;
      },
      starts);
  if (!out.started()) {
    out.finish_unchanged();
    return false;
  }
  text = std::move(out).finish();
  return true;
}

std::vector<std::u32string> Regex::split(std::u32string_view subject) const {
  std::vector<std::u32string> out;
  std::size_t last = 0;
  std::vector<Span> spans;
  impl_->each(subject, spans, [&] {
    out.emplace_back(subject.substr(last, spans[0].start - last));
    last = spans[0].end;
    return true;
  });
  out.emplace_back(subject.substr(last));
  return out;
}

void Regex::prepare() const {
  impl_->ensure_jit();
  if (impl_->ascii_digits) impl_->ascii_digits->ensure_jit();
}

std::size_t Regex::group_count() const { return impl_->pairs - 1; }

std::size_t Regex::group_index(std::string_view name) const { return impl_->names.find(name); }

const std::u32string& Regex::pattern() const { return impl_->pattern; }

}  // namespace base
