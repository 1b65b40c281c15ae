#pragma once
// What surrounds the caret where the next commit lands: the text before and
// after it, where that text came from, and how the commit's start relates
// to what precedes it. The record is immutable and shared freely between
// threads; the helpers are pure (env_int reads the process environment).
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view ENV_MAX_WORDS_BEFORE = "INJECT_CONTEXT_MAX_WORDS_BEFORE";
inline constexpr std::string_view ENV_MAX_WORDS_AFTER = "INJECT_CONTEXT_MAX_WORDS_AFTER";
inline constexpr int DEFAULT_MAX_WORDS_BEFORE = 70;
inline constexpr int DEFAULT_MAX_WORDS_AFTER = 40;
inline constexpr int JOIN_PROMPT_WORDS_BEFORE = 15;
inline constexpr int JOIN_PROMPT_WORDS_AFTER = 6;
inline constexpr std::u32string_view INSERTION_MARKER = U"[[INSERT HERE]]";
// A reading or a bridge entry older than this many seconds is stale.
inline constexpr double STALE_CARET_AFTER_S = 30.0;
inline constexpr std::size_t MAX_BRIDGE_ENTRIES = 32;
inline constexpr int OWN_TAIL_MATCH_WORDS = 6;
// Limits read from the environment clamp to this range.
inline constexpr int MAX_CONTEXT_WORDS = 400;

// The text before the caret ends with what the engine injected last.
inline constexpr std::string_view BOUNDARY_OWN_TAIL = "own_tail";
// The commit lands inside text the engine did not write.
inline constexpr std::string_view BOUNDARY_AMBIGUOUS = "ambiguous";
// No document around the caret, or no usable reading.
inline constexpr std::string_view BOUNDARY_UNKNOWN = "unknown";

class InjectionContext {
 public:
  InjectionContext() = default;
  InjectionContext(std::u32string text_before, std::u32string text_after, std::string source = "none",
                   std::string boundary = std::string(BOUNDARY_UNKNOWN));

  const std::u32string& text_before() const { return text_before_; }
  const std::u32string& text_after() const { return text_after_; }
  // "none", "caret", "mixed" or "transcript".
  const std::string& source() const { return source_; }
  const std::string& boundary() const { return boundary_; }

  // Both texts are empty or whitespace only.
  bool is_empty() const;
  // The text after the caret goes on with a lowercase letter.
  bool continues_after_insertion() const;
  // The commit begins a line, a list item or a sentence. `verbatim` names
  // the commit's mode; spoken stops start a sentence in both modes.
  bool insertion_starts_sentence(bool verbatim = false) const;
  bool is_ambiguous_boundary() const { return boundary_ == BOUNDARY_AMBIGUOUS; }
  // A copy narrowed to the join-hop window.
  InjectionContext clipped_for_join() const;
  // The text with the insertion point marked; "" when there is no context.
  std::u32string render() const;

  bool operator==(const InjectionContext&) const = default;

 private:
  std::u32string text_before_;
  std::u32string text_after_;
  std::string source_ = "none";
  std::string boundary_ = std::string(BOUNDARY_UNKNOWN);
};

// Whitespace collapsed to single spaces, trimmed, then case-folded.
std::u32string normalized_for_tail_match(std::u32string_view text);
// A word-limit setting: blank, absent or not an integer gives `fallback`;
// any integer clamps to 0..MAX_CONTEXT_WORDS (the sign decides for one
// beyond 64 bits). Never throws.
int context_words_setting(std::optional<std::string_view> value, int fallback);
// The same, read from the environment variable `key`.
int env_int(std::string_view key, int fallback);
// The last `limit` words of `text`, what follows the last word kept; a
// whitespace-only text comes back unchanged.
std::u32string tail_words(std::u32string_view text, int limit);
// The first `limit` words of `text`, what precedes the first word kept.
std::u32string head_words(std::u32string_view text, int limit);

// Supplies the context for the commit about to be formatted. Never fails:
// the empty record when nothing is known.
class InjectionContextProvider {
 public:
  virtual ~InjectionContextProvider() = default;
  virtual InjectionContext context_for_commit() const = 0;
};

// Always empty: context disabled or unavailable.
class NullInjectionContextProvider final : public InjectionContextProvider {
 public:
  InjectionContext context_for_commit() const override { return {}; }
};

}  // namespace corvane
