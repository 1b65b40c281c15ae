#pragma once
// Replacing the spoken triggers of replace-text voice commands inside one
// chunk of recognised text, and reporting which characters of the result a
// command produced (the command positions).
//
// Three passes run in a fixed order: number-context rules ("100 over 50" ->
// "100/50"), the simple triggers through one alternation, then the pattern
// rules ("number three", a trailing "paragraph"). Every pattern is matched on
// the diacritic-folded view of the text, so a trigger decoded with an accent
// ("côlon") still matches, while everything copied into the output comes from
// the unfolded text and keeps its accents. Folding never changes the length
// of a text, so offsets found on the folded view index the original directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/regex.h"
#include "corvane/commands/registry.h"
#include "corvane/records/models.h"

namespace corvane::commands {

class PhraseStarts;

using Positions = std::set<std::int64_t>;

// One piece of a template's expansion: copied from a group of the match (the
// speaker's own words) or produced by a literal run of the template.
struct TemplateSegment {
  std::u32string text;
  bool from_group = false;

  bool operator==(const TemplateSegment&) const = default;
};

// A text with the command positions one pass produced in it.
struct TaggedText {
  std::u32string text;
  Positions positions;
};

// Calls `fn` for each successive non-overlapping match of `pattern` over the
// folded view of `text`. Offsets index `text`; the matched strings are folded.
void finditer_folded(const base::Regex& pattern, std::u32string_view text,
                     const std::function<void(const base::Match&)>& fn);

// Every match replaced by `replacement` (a template), matching on the folded
// view, copying unmatched stretches and group references from `text`.
std::u32string sub_folded(const base::Regex& pattern, std::u32string_view replacement,
                          std::u32string_view text);

// The template's literal runs and group references for `match`, in template
// order. References are "\N", "\NN" and "\g<name>" (digits: a group number);
// "\\" is an escaped backslash. Literal runs take the escapes of a regular
// expression template. A reference to a group the pattern lacks, a
// backslash before an unknown ASCII letter and a trailing lone backslash
// throw std::invalid_argument.
std::vector<TemplateSegment> expansion_segments(const base::Match& match, std::u32string_view templ,
                                                std::u32string_view original);
// The joined texts of expansion_segments.
std::u32string expand_from_original(const base::Match& match, std::u32string_view templ,
                                    std::u32string_view original);

// Whether `text` holds a sentinel that starts or continues a list: after
// one, list continuations are replaced whatever the list state says.
bool contains_list_context_sentinel(std::u32string_view text);

class CopyMap;

class CommandProcessor {
 public:
  using ListActiveFn = std::function<bool()>;

  // `list_active_fn` answers "is a dictated list active?"; without it list
  // continuations are never gated. `registry` must not be null.
  explicit CommandProcessor(std::shared_ptr<const CommandRegistry> registry, ListActiveFn list_active_fn = {});

  bool enabled() const { return enabled_; }
  void set_enabled(bool value) { enabled_ = value; }

  // Installs the whole compiled command policy of `registry` in one step:
  // a pass holds the policy it started with, never a mix of two.
  void replace_registry(std::shared_ptr<const CommandRegistry> registry);
  const CommandRegistry& registry() const { return *policy_->registry; }
  // The installed registry, kept alive for a caller on another thread.
  std::shared_ptr<const CommandRegistry> shared_registry() const { return policy()->registry; }

  // Whether a list continuation may be replaced after `prior_text`: no
  // predicate, or a list sentinel already in `prior_text`, or the predicate
  // says a list is active.
  bool next_replacement_allowed(std::u32string_view prior_text) const;
  // "next number" and its ordinal forms ("next number three"), normalized.
  static bool is_ungated_next_trigger(std::u32string_view spoken);
  // Whether list continuations are replaced where no list sentinel comes
  // before them (no predicate, or the predicate says a list is active).
  bool list_continuations_open() const { return gate_allows(false); }
  // Whether `text`, an output of this processor, holds a list-context
  // sentinel of a kind only the simple triggers write: every pass after the
  // simple triggers, and those triggers after it, see it.
  bool holds_simple_list_context(std::u32string_view text) const;
  // This processor (the same registry) with `list_active_fn` answering
  // "is a dictated list active?" in place of its own.
  CommandProcessor with_list_state(ListActiveFn list_active_fn) const {
    CommandProcessor copy(*this);
    copy.list_active_fn_ = std::move(list_active_fn);
    return copy;
  }
  // This processor with list continuations replaced wherever they stand,
  // whatever the list state says.
  CommandProcessor with_list_continuations_open() const { return with_list_state({}); }

  std::u32string process(std::u32string_view text) const;
  FormattedText process_tagged(std::u32string_view text) const;
  // The number-context pass alone, for a second run after number words have
  // become digits. Closing-quote positions are always empty.
  FormattedText process_number_context_tagged(std::u32string_view text) const;

  // Folded, stripped of everything but word characters and whitespace,
  // trimmed, lower-cased, whitespace runs made one blank ("Next, number" ->
  // "next number").
  static std::u32string normalize_spoken(std::u32string_view raw);

  // The passes, in their plain and tagged forms.
  std::u32string apply_number_context_rules(std::u32string_view text) const;
  TaggedText apply_number_context_rules_tagged(std::u32string_view text) const;
  struct SimpleResult {
    std::u32string text;
    Positions command_positions;
    Positions closing_quote_positions;
  };
  std::u32string sub_gated_next(const base::Regex& pattern, std::u32string_view replacement,
                                std::u32string_view text) const;

 private:
  // The registry and the five values taken from it, swapped as one.
  struct Policy {
    std::shared_ptr<const CommandRegistry> registry;
    const base::Regex* simple_pattern = nullptr;
    // Where the simple pattern can match; it is tried there only.
    std::shared_ptr<const PhraseStarts> simple_starts;
    const std::unordered_map<std::u32string, std::u32string>* replacement_map = nullptr;
    const std::set<std::u32string>* closing_quote_spellings = nullptr;
    const std::vector<NumberContextRule>* number_context_rules = nullptr;
    const std::vector<PatternRule>* pattern_rules = nullptr;
  };
  class PriorText;

  std::shared_ptr<const Policy> policy() const { return policy_; }
  bool gate_allows(bool prior_has_sentinel) const;
  // Whether a list continuation may be replaced where a walk stands: its
  // output so far, then `gap` (the input not yet copied).
  bool continuation_allowed(PriorText& prior, std::u32string_view gap) const;
  // The same for a list-continuation pattern rule's `match`, which "next
  // number" and its ordinal forms pass whatever the list state.
  bool pattern_continuation_allowed(const base::Match& match, PriorText& prior, std::u32string_view gap) const;
  std::u32string number_context_plain(const Policy& policy, std::u32string_view text) const;
  // The rule over `text` matched through `folded`, its diacritics folded;
  // nothing when the rule does not match. With `folded_out`, the result's
  // folded text is built there alongside it.
  static std::optional<TaggedText> single_rule_on_folded(std::u32string_view text, std::u32string_view folded,
                                                         const NumberContextRule& rule, CopyMap* copies,
                                                         std::u32string* folded_out = nullptr);
  TaggedText number_context_tagged(const Policy& policy, std::u32string_view text) const;
  SimpleResult simple_pass(const Policy& policy, std::u32string_view text, bool tagged,
                           CopyMap* copies = nullptr) const;
  std::u32string pattern_plain(const Policy& policy, std::u32string_view text) const;
  // Also moves each of `carried` through every rewrite of the pass.
  TaggedText pattern_tagged(const Policy& policy, std::u32string_view text,
                            const std::vector<Positions*>& carried = {}) const;

  ListActiveFn list_active_fn_;
  bool enabled_ = true;
  std::shared_ptr<const Policy> policy_;
};

}  // namespace corvane::commands
