/*
 * Rewrites spoken commands in a chunk of text in three passes: number-context rules, then simple
 * phrase replacements, then pattern rules, each working on the text the pass before it produced.
 * Patterns are matched on a diacritics-folded copy while the copied text comes from the unfolded
 * one, so the two must stay aligned character for character. The tagged variants also report which
 * output positions the commands wrote, moving earlier positions through each later rewrite with
 * CopyMap. In the last two passes, replacements that continue a list pass a gate that looks for a
 * list sentinel in the prior text or asks the list callback.
 */
#include "corvane/commands/processor.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "base/rewrite_trail.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/phrase_starts.h"
#include "corvane/text/text_folding.h"

namespace corvane::commands {
namespace {

// The sentinels that start or continue a list; the end-of-list sentinel is
// not among them.
constexpr std::array<std::u32string_view, 6> kListContextSentinels = {
    SENTINEL_START, SENTINEL_START_BULLET_DOT, SENTINEL_START_BULLET_DASH,
    SENTINEL_BULLET_SMART, SENTINEL_NEXT, SENTINEL_ITEM_PREFIX};

// Longer than any list-context sentinel, so a sentinel split across two
// appended pieces is still seen.
constexpr std::size_t kSentinelOverlap = 16;

// Group 1 is an escaped backslash, group 2 a reference of one or two digits, group 3 a reference
// in the g<name> form. The escaped backslash is tried first, so two backslashes followed by 1 are
// a literal backslash and a 1, not a reference to group 1.
const base::Regex& template_group_ref() {
  static const base::Regex re(U"\\\\(?:(\\\\)|(\\d{1,2})|g<(\\w+)>)");
  return re;
}

std::u32string_view slice(std::u32string_view text, std::size_t from, std::size_t to) {
  return text.substr(from, to - from);
}

// A literal run of a template with the escapes of a regular-expression
// replacement template expanded.
std::u32string expand_literal(std::u32string_view run) {
  std::u32string out;
  out.reserve(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    const char32_t c = run[i];
    if (c != U'\\') {
      out.push_back(c);
      continue;
    }
    // A backslash needs a character after it; the check also keeps the read of the next one inside
    // the run.
    if (i + 1 == run.size()) throw std::invalid_argument("replacement template ends in a lone backslash");
    const char32_t next = run[++i];
    switch (next) {
      case U'\\': out.push_back(U'\\'); break;
      case U'n': out.push_back(U'\n'); break;
      case U't': out.push_back(U'\t'); break;
      case U'r': out.push_back(U'\r'); break;
      case U'f': out.push_back(U'\f'); break;
      case U'v': out.push_back(U'\v'); break;
      case U'a': out.push_back(U'\a'); break;
      case U'b': out.push_back(U'\b'); break;
      default:
        // An unknown ASCII letter is refused, so a mistyped escape shows up as an error; before
        // another character, such as a full stop, the backslash is kept as text.
        if ((next >= U'a' && next <= U'z') || (next >= U'A' && next <= U'Z')) {
          throw std::invalid_argument("replacement template has the unknown escape \\" +
                                      base::u32_to_utf8(std::u32string(1, next)));
        }
        out.push_back(U'\\');
        out.push_back(next);
    }
  }
  return out;
}

// A name made of digits is a group number, so g<12> means group 12; anything else is looked up by
// name. Either way a group the pattern lacks throws, while a group that exists but took no part
// gives an unmatched span.
base::Span group_span(const base::Match& match, std::u32string_view name) {
  const bool digits = std::all_of(name.begin(), name.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
  if (digits) {
    std::size_t number = 0;
    for (const char32_t c : name) number = number * 10 + static_cast<std::size_t>(c - U'0');
    if (number >= match.size()) {
      throw std::invalid_argument("replacement template refers to a missing group " + base::u32_to_utf8(name));
    }
    return match.span(number);
  }
  // Gives an unknown name the same exception type and message as an unknown number.
  try {
    return match.span(base::u32_to_utf8(name));
  } catch (const std::out_of_range&) {
    throw std::invalid_argument("replacement template refers to a missing group " + base::u32_to_utf8(name));
  }
}

// Compares the whole phrase and expects it already normalized; is_ungated_next_trigger also
// accepts further words after a trigger.
bool in_ungated_triggers(std::u32string_view spoken) {
  return std::find(std::begin(UNGATED_LIST_CONTINUATION_TRIGGERS), std::end(UNGATED_LIST_CONTINUATION_TRIGGERS),
                   spoken) != std::end(UNGATED_LIST_CONTINUATION_TRIGGERS);
}

// Each insertion goes just before the element after the previous one, so a
// run costs one search, not one per position.
void add_range(Positions& positions, std::size_t start, std::size_t length) {
  auto hint = positions.end();
  for (std::size_t i = 0; i < length; ++i) hint = std::next(positions.insert(hint, static_cast<std::int64_t>(start + i)));
}

// The set of `values` (any order, repeats allowed), built from the sorted
// values so that each insertion lands at the end.
Positions positions_of(std::vector<std::int64_t>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  Positions out;
  for (const std::int64_t v : values) out.insert(out.end(), v);
  return out;
}

}  // namespace

// Where a rewrite put the characters it copied from its input: runs of
// (input start, output start, length). Positions follow their characters
// through it exactly, at a cost linear in the text, where a general
// alignment of the two texts grows with the square of a long chunk.
class CopyMap {
 public:
  // Callers add runs in output order, which is why the first run covering a character is its first
  // copy. Input ranges may overlap when a template uses a group twice.
  void copy(std::size_t from, std::size_t to, std::size_t length) {
    if (length > 0) runs_.push_back({from, to, length});
  }
  // For each input position, where its character went (the first copy of
  // it), or -1 where it was not copied.
  std::vector<std::int64_t> targets(std::size_t input_size) const {
    // With runs (0, 0, 2) and (3, 5, 2) over an input of 5 the result is 0, 1, -1, 5, 6: character
    // 2 was not copied and character 3 now stands at 5.
    std::vector<std::int64_t> to(input_size, -1);
    for (const Run& run : runs_) {
      for (std::size_t i = 0; i < run.length; ++i) {
        if (to[run.from + i] < 0) to[run.from + i] = static_cast<std::int64_t>(run.to + i);
      }
    }
    return to;
  }
  // `positions` moved onto the output; a position whose character was not
  // copied (or that lay outside the input) is dropped.
  Positions apply(const Positions& positions, std::size_t input_size) const {
    return moved(positions, targets(input_size));
  }
  // `positions` moved through `to` (as targets() gives it).
  static Positions moved(const Positions& positions, const std::vector<std::int64_t>& to) {
    std::vector<std::int64_t> out;
    out.reserve(positions.size());
    for (const std::int64_t p : positions) {
      if (p >= 0 && static_cast<std::size_t>(p) < to.size() && to[static_cast<std::size_t>(p)] >= 0) {
        out.push_back(to[static_cast<std::size_t>(p)]);
      }
    }
    // A template may write its groups in another order than the input had them, so the moved
    // positions can be out of order and need the sort in positions_of.
    return positions_of(out);
  }

 private:
  struct Run {
    std::size_t from;
    std::size_t to;
    std::size_t length;
  };
  std::vector<Run> runs_;
};

bool contains_list_context_sentinel(std::u32string_view text) {
  return std::any_of(kListContextSentinels.begin(), kListContextSentinels.end(),
                     [&](std::u32string_view s) { return text.find(s) != std::u32string_view::npos; });
}

// The output a gated walk has built so far, and whether it already holds a
// list sentinel. Scanning only what was appended since the last question
// keeps a walk linear in its text however many gated matches it meets.
class CommandProcessor::PriorText {
 public:
  // Callers may only append to this text: scanned_ and seen_ rest on what was already scanned
  // staying as it is.
  std::u32string& out() { return out_; }
  // Whether the output followed by `gap` (the input not yet copied) holds a
  // list-context sentinel.
  bool has_sentinel(std::u32string_view gap) {
    if (!seen_ && scanned_ < out_.size()) {
      // Steps back over the end of the scanned part, since a sentinel may have begun there. With
      // 100 characters scanned and 130 present, the scan starts at 84.
      const std::size_t from = scanned_ > kSentinelOverlap ? scanned_ - kSentinelOverlap : 0;
      seen_ = contains_list_context_sentinel(std::u32string_view(out_).substr(from));
      scanned_ = out_.size();
    }
    if (seen_) return true;
    // Joins the end of the output to the gap, so a sentinel lying across the two is found. The
    // answer is not stored in seen_, because the gap is not part of the output yet; once appended
    // it is covered by the next scan.
    const std::size_t tail = std::min(out_.size(), kSentinelOverlap);
    std::u32string joined(std::u32string_view(out_).substr(out_.size() - tail));
    joined.append(gap);
    return contains_list_context_sentinel(joined);
  }

 private:
  std::u32string out_;
  std::size_t scanned_ = 0;
  bool seen_ = false;
};

// The spans handed to fn index the folded copy. Callers use them on the unfolded text, which holds
// only as long as folding keeps one character for each character.
void finditer_folded(const base::Regex& pattern, std::u32string_view text,
                     const std::function<void(const base::Match&)>& fn) {
  const std::u32string folded = fold_diacritics(text);
  pattern.for_each(folded, fn);
}

namespace {

// The segments, and for each the span of `original` it was copied from
// (unset for a literal run or a group that took no part).
std::vector<TemplateSegment> segments_with_spans(const base::Match& match, std::u32string_view templ,
                                                 std::u32string_view original, std::vector<base::Span>* spans) {
  std::vector<TemplateSegment> segments;
  std::size_t literal_start = 0;
  template_group_ref().for_each(templ, [&](const base::Match& ref) {
    // An escaped backslash is no reference. Leaving literal_start where it is keeps it inside the
    // current literal run, where expand_literal turns it into one backslash.
    if (ref.matched(1)) return;
    // Two references side by side have no literal between them and give no empty segment.
    if (ref.start() > literal_start) {
      segments.push_back({expand_literal(slice(templ, literal_start, ref.start())), false});
      if (spans != nullptr) spans->push_back({});
    }
    const std::u32string_view name = ref.matched(2) ? ref.str(2) : ref.str(3);
    const base::Span span = group_span(match, name);
    // The group's text is cut from the original, not the folded text, so accents survive. A group
    // that took no part becomes an empty segment, still marked as coming from a group.
    segments.push_back({span.matched() ? std::u32string(slice(original, span.start, span.end)) : std::u32string(),
                        true});
    // One span is pushed for each segment, so callers can use the same index into both lists.
    if (spans != nullptr) spans->push_back(span);
    literal_start = ref.end();
  });
  if (literal_start < templ.size()) {
    segments.push_back({expand_literal(templ.substr(literal_start)), false});
    if (spans != nullptr) spans->push_back({});
  }
  return segments;
}

}  // namespace

std::vector<TemplateSegment> expansion_segments(const base::Match& match, std::u32string_view templ,
                                                std::u32string_view original) {
  return segments_with_spans(match, templ, original, nullptr);
}

std::u32string expand_from_original(const base::Match& match, std::u32string_view templ,
                                    std::u32string_view original) {
  std::u32string out;
  for (const TemplateSegment& segment : expansion_segments(match, templ, original)) out += segment.text;
  return out;
}

// Copies the stretch before each match from the text, then the expansion, and last the tail after
// the final match; without a match the result equals the input.
std::u32string sub_folded(const base::Regex& pattern, std::u32string_view replacement, std::u32string_view text) {
  std::u32string out;
  std::size_t last_end = 0;
  finditer_folded(pattern, text, [&](const base::Match& m) {
    out.append(slice(text, last_end, m.start()));
    out += expand_from_original(m, replacement, text);
    last_end = m.end();
  });
  out.append(text.substr(last_end));
  return out;
}

CommandProcessor::CommandProcessor(std::shared_ptr<const CommandRegistry> registry, ListActiveFn list_active_fn)
    : list_active_fn_(std::move(list_active_fn)) {
  replace_registry(std::move(registry));
}

// Builds a complete new policy before policy_ is replaced, so a call that already holds the old
// one goes on with it unchanged. A null registry throws before anything is altered.
void CommandProcessor::replace_registry(std::shared_ptr<const CommandRegistry> registry) {
  if (!registry) throw std::invalid_argument("CommandProcessor needs a registry");
  auto policy = std::make_shared<Policy>();
  policy->simple_pattern = &registry->simple_pattern();
  std::vector<std::u32string> simple_triggers;
  for (const VoiceCommandDef& command : registry->simple_commands()) simple_triggers.push_back(command.trigger_phrase());
  // Built once per registry, from the same triggers the simple commands have, so that simple_pass
  // need not derive the candidate starts from the phrases for each text.
  policy->simple_starts = std::make_shared<const PhraseStarts>(simple_triggers);
  policy->replacement_map = &registry->replacement_map();
  policy->closing_quote_spellings = &registry->closing_quote_spellings();
  policy->number_context_rules = &registry->number_context_rules();
  policy->pattern_rules = &registry->pattern_rules();
  // The raw pointers above point into the registry, so the policy takes it over to keep them
  // valid. This has to come last, as the lines above still read through registry.
  policy->registry = std::move(registry);
  policy_ = std::move(policy);
}

// Without a callback there is no gate. With one, a sentinel in the prior text is enough by itself,
// and the callback is asked only when there is none.
bool CommandProcessor::gate_allows(bool prior_has_sentinel) const {
  if (!list_active_fn_ || prior_has_sentinel) return true;
  return list_active_fn_();
}

bool CommandProcessor::continuation_allowed(PriorText& prior, std::u32string_view gap) const {
  // Testing the callback first spares the sentinel scan when there is no gate; the false it then
  // passes does no harm, as gate_allows returns true without a callback.
  return gate_allows(list_active_fn_ && prior.has_sentinel(gap));
}

bool CommandProcessor::pattern_continuation_allowed(const base::Match& match, PriorText& prior,
                                                    std::u32string_view gap) const {
  return is_ungated_next_trigger(match.str()) || continuation_allowed(prior, gap);
}

// The same gate for a caller that has the whole prior text at hand instead of a PriorText being
// built.
bool CommandProcessor::next_replacement_allowed(std::u32string_view prior_text) const {
  if (!list_active_fn_) return true;
  return gate_allows(contains_list_context_sentinel(prior_text));
}

// True when the text holds a list-context sentinel of a kind that no pattern or number-context
// rule has in its replacement. A kind that some rule does write is not counted even when present,
// since it may have come from that rule.
bool CommandProcessor::holds_simple_list_context(std::u32string_view text) const {
  const std::shared_ptr<const Policy> current = policy();
  const auto written_later = [&](std::u32string_view kind) {
    const auto writes = [kind](const auto& rule) { return rule.replacement.find(kind) != std::u32string::npos; };
    return std::any_of(current->pattern_rules->begin(), current->pattern_rules->end(), writes) ||
           std::any_of(current->number_context_rules->begin(), current->number_context_rules->end(), writes);
  };
  return std::any_of(kListContextSentinels.begin(), kListContextSentinels.end(), [&](std::u32string_view kind) {
    return text.find(kind) != std::u32string_view::npos && !written_later(kind);
  });
}

bool CommandProcessor::is_ungated_next_trigger(std::u32string_view spoken) {
  const std::u32string normalized = normalize_spoken(spoken);
  for (const std::u32string_view trigger : UNGATED_LIST_CONTINUATION_TRIGGERS) {
    if (normalized == trigger) return true;
    // Accepts a trigger followed by more words, but not one that merely begins a longer word: for
    // a trigger "next", "next item" passes and "nextitem" does not. The size test comes first so
    // that the character after the trigger exists.
    if (normalized.size() > trigger.size() && normalized.starts_with(trigger) && normalized[trigger.size()] == U' ') {
      return true;
    }
  }
  return false;
}

// Brings a spoken phrase to the form used for map look-ups: " New,  Line. " becomes "new line".
// Punctuation is dropped, not turned into a space, so "new-line" becomes "newline".
std::u32string CommandProcessor::normalize_spoken(std::u32string_view raw) {
  const std::u32string folded = fold_diacritics(raw);
  std::u32string kept;
  kept.reserve(folded.size());
  for (const char32_t c : folded) {
    if (base::unicode::is_word_char(c) || base::unicode::is_whitespace(c)) kept.push_back(c);
  }
  const std::u32string lowered = base::unicode::to_lower(base::unicode::strip(kept));
  std::u32string out;
  bool in_space = false;
  for (const char32_t c : lowered) {
    if (base::unicode::is_whitespace(c)) {
      in_space = true;
      continue;
    }
    // The space is written only when another character follows, so a whitespace run of any length
    // gives one space.
    if (in_space && !out.empty()) out.push_back(U' ');
    in_space = false;
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Number-context rules

std::u32string CommandProcessor::number_context_plain(const Policy& policy, std::u32string_view text) const {
  std::u32string result(text);
  // Each rule works on the output of the rule before it, so the order of the rules affects the
  // result.
  for (const NumberContextRule& rule : *policy.number_context_rules) {
    result = sub_folded(*rule.pattern, rule.replacement, result);
  }
  return result;
}

// Needs folded to be the fold of text, position for position. An empty result means no match;
// folded_out has then been cleared and must not be taken as the new fold. Given copies, it also
// records where the input characters went.
std::optional<TaggedText> CommandProcessor::single_rule_on_folded(std::u32string_view text,
                                                                  std::u32string_view folded,
                                                                  const NumberContextRule& rule, CopyMap* copies,
                                                                  std::u32string* folded_out) {
  const std::u32string symbol = rule.command.replacement_text().value_or(std::u32string());
  TaggedText tagged;
  std::size_t last_end = 0;
  bool matched = false;
  // Folding maps each character on its own, so the output's fold is the
  // fold of its pieces: copied runs take theirs from `folded`.
  if (folded_out != nullptr) folded_out->clear();
  // A rewrite trail recording on the thread follows the text through the
  // rule (base/rewrite_trail.h).
  const bool recording = base::RewriteTrail::recording();
  std::vector<base::Replacement> replacements;
  rule.pattern->for_each(folded, [&](const base::Match& m) {
    matched = true;
    // Recorded before the append, because the output's present size is where the copied run
    // starts.
    if (copies != nullptr) copies->copy(last_end, tagged.text.size(), m.start() - last_end);
    tagged.text.append(slice(text, last_end, m.start()));
    if (folded_out != nullptr) folded_out->append(slice(folded, last_end, m.start()));
    std::vector<base::Span> spans;
    const std::vector<TemplateSegment> segments =
        segments_with_spans(m, rule.replacement, text, copies != nullptr ? &spans : nullptr);
    std::u32string expansion;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (copies != nullptr && spans[i].matched()) {
        // The group's place is counted from the output plus the part of the expansion already
        // built: with 10 characters out and "120" expanded so far, the next group starts at 13.
        copies->copy(spans[i].start, tagged.text.size() + expansion.size(), spans[i].size());
      }
      expansion += segments[i].text;
    }
    if (!symbol.empty()) {
      // Tags the first occurrence of the symbol in the expansion. With 20 characters out, the
      // expansion "5/10" and the symbol "/", position 21 is tagged.
      const std::size_t index = expansion.find(symbol);
      if (index != std::u32string::npos) add_range(tagged.positions, tagged.text.size() + index, symbol.size());
    }
    // An expansion equal to the text it replaces changes nothing and is not noted.
    if (recording && expansion != slice(text, m.start(), m.end())) {
      replacements.push_back(base::Replacement{m.start(), m.end(), expansion.size()});
    }
    tagged.text += expansion;
    if (folded_out != nullptr) folded_out->append(fold_diacritics(expansion));
    last_end = m.end();
  });
  if (!matched) return std::nullopt;
  if (!replacements.empty()) base::RewriteTrail::note(text.size(), replacements);
  if (copies != nullptr) copies->copy(last_end, tagged.text.size(), text.size() - last_end);
  tagged.text.append(text.substr(last_end));
  if (folded_out != nullptr) folded_out->append(folded.substr(last_end));
  return tagged;
}

TaggedText CommandProcessor::number_context_tagged(const Policy& policy, std::u32string_view text) const {
  TaggedText result{std::u32string(text), {}};
  // The folded text is kept in step with the rewrites, not made again.
  std::u32string folded = fold_diacritics(result.text);
  std::u32string next_folded;
  for (const NumberContextRule& rule : *policy.number_context_rules) {
    CopyMap copies;
    std::optional<TaggedText> next =
        single_rule_on_folded(result.text, folded, rule, &copies, &next_folded);
    // Without a match the text, its fold and the positions all stand, and next_folded is not
    // swapped in.
    if (!next) continue;
    if (!result.positions.empty() && next->text != result.text) {
      // Has to run before result.text is replaced, as the positions and the size passed here
      // belong to the old text.
      result.positions = copies.apply(result.positions, result.text.size());
    }
    result.text = std::move(next->text);
    // The rule's own positions already refer to the new text, so they join after the older ones
    // have been moved.
    result.positions.merge(next->positions);
    // The swap also keeps both buffers for reuse; the next rule clears the old one before writing
    // to it.
    folded.swap(next_folded);
  }
  return result;
}

std::u32string CommandProcessor::apply_number_context_rules(std::u32string_view text) const {
  return number_context_plain(*policy(), text);
}

TaggedText CommandProcessor::apply_number_context_rules_tagged(std::u32string_view text) const {
  return number_context_tagged(*policy(), text);
}

FormattedText CommandProcessor::process_number_context_tagged(std::u32string_view text) const {
  if (!enabled_) return FormattedText{std::u32string(text), {}, {}};
  TaggedText tagged = number_context_tagged(*policy(), text);
  // The closing-quote set stays empty, because those positions are recorded by the simple pass,
  // which does not run here.
  return FormattedText{std::move(tagged.text), std::move(tagged.positions), {}};
}

// ---------------------------------------------------------------------------
// Simple replacements

CommandProcessor::SimpleResult CommandProcessor::simple_pass(const Policy& policy, std::u32string_view text,
                                                             bool tagged, CopyMap* copies) const {
  // Looks up each matched phrase in normalized form and writes its replacement. A phrase missing
  // from the map, or a list continuation the gate refuses, stays in the text as spoken.
  SimpleResult result;
  PriorText prior;
  std::u32string& out = prior.out();
  std::size_t last_end = 0;
  const std::u32string folded = fold_diacritics(text);
  policy.simple_pattern->for_each_at_starts(folded, policy.simple_starts->in(folded), [&](const base::Match& m) {
    const std::u32string spoken = normalize_spoken(m.str(1));
    const auto found = policy.replacement_map->find(spoken);
    const std::u32string* replacement = found == policy.replacement_map->end() ? nullptr : &found->second;
    // The cheap tests come first, so the prior text is scanned only for a list continuation that
    // is not on the ungated list. The slice is the stretch before the match that has not been
    // copied yet.
    if (replacement != nullptr && is_list_continuation(*replacement) && !in_ungated_triggers(spoken) &&
        !continuation_allowed(prior, slice(text, last_end, m.start()))) {
      replacement = nullptr;
    }
    if (replacement == nullptr) {
      // A refused match is copied together with the gap before it, as one run.
      if (copies != nullptr) copies->copy(last_end, out.size(), m.end() - last_end);
      out.append(slice(text, last_end, m.end()));
    } else {
      if (copies != nullptr) copies->copy(last_end, out.size(), m.start() - last_end);
      out.append(slice(text, last_end, m.start()));
      if (tagged) {
        // Runs before the replacement is appended, so the output's size is its first position:
        // with 12 characters out, a two-character replacement tags 12 and 13.
        add_range(result.command_positions, out.size(), replacement->size());
        if (policy.closing_quote_spellings->contains(spoken)) {
          // Marks the first character of the replacement only.
          result.closing_quote_positions.insert(static_cast<std::int64_t>(out.size()));
        }
      }
      out += *replacement;
    }
    last_end = m.end();
  });
  if (copies != nullptr) copies->copy(last_end, out.size(), text.size() - last_end);
  out.append(text.substr(last_end));
  result.text = std::move(out);
  return result;
}

// ---------------------------------------------------------------------------
// Pattern rules

std::u32string CommandProcessor::sub_gated_next(const base::Regex& pattern, std::u32string_view replacement,
                                                std::u32string_view text) const {
  PriorText prior;
  std::u32string& out = prior.out();
  std::size_t last_end = 0;
  finditer_folded(pattern, text, [&](const base::Match& m) {
    // A refused match is copied through unchanged and last_end still moves past it, so its words
    // are neither lost nor written twice.
    if (!pattern_continuation_allowed(m, prior, slice(text, last_end, m.start()))) {
      out.append(slice(text, last_end, m.end()));
    } else {
      out.append(slice(text, last_end, m.start()));
      out += expand_from_original(m, replacement, text);
    }
    last_end = m.end();
  });
  out.append(text.substr(last_end));
  // out is a reference into prior, so a plain return would copy the string; the move hands over
  // its buffer.
  return std::move(out);
}

std::u32string CommandProcessor::pattern_plain(const Policy& policy, std::u32string_view text) const {
  std::u32string result(text);
  for (const PatternRule& rule : *policy.pattern_rules) {
    // The replacement decides the path: one that continues a list goes through the gate, the
    // others are substituted directly.
    result = is_list_continuation(rule.replacement) ? sub_gated_next(*rule.pattern, rule.replacement, result)
                                                    : sub_folded(*rule.pattern, rule.replacement, result);
  }
  return result;
}

// Expects the carried sets to hold positions in text and rewrites them in place to positions in
// the result. The returned positions are those of literal template text written here, not of
// copied groups.
TaggedText CommandProcessor::pattern_tagged(const Policy& policy, std::u32string_view text,
                                            const std::vector<Positions*>& carried) const {
  TaggedText result{std::u32string(text), {}};
  // The carried sets move once, at the end, through the rewrites composed:
  // where each character of `text` stands now (-1: gone); unset while no
  // rule has changed the text.
  std::optional<std::vector<std::int64_t>> carried_to;
  // Most rules match nothing; the folded text is made again only after one
  // that changed the text.
  std::u32string folded = fold_diacritics(result.text);
  for (const PatternRule& rule : *policy.pattern_rules) {
    const bool gated = is_list_continuation(rule.replacement);
    // A view into result.text, so it must not be read once that string is replaced further down.
    const std::u32string_view current = result.text;
    PriorText prior;
    std::u32string& out = prior.out();
    Positions added;
    CopyMap copies;
    std::size_t last_end = 0;
    bool applied = false;
    rule.pattern->for_each(folded, [&](const base::Match& m) {
      if (gated && !pattern_continuation_allowed(m, prior, slice(current, last_end, m.start()))) {
        copies.copy(last_end, out.size(), m.end() - last_end);
        out.append(slice(current, last_end, m.end()));
        last_end = m.end();
        return;
      }
      copies.copy(last_end, out.size(), m.start() - last_end);
      out.append(slice(current, last_end, m.start()));
      std::vector<base::Span> spans;
      const std::vector<TemplateSegment> segments = segments_with_spans(m, rule.replacement, current, &spans);
      for (std::size_t i = 0; i < segments.size(); ++i) {
        // Literal template text counts as written by the command; text copied from a group does
        // not, but its run is recorded so that older positions inside it follow.
        if (!segments[i].from_group) add_range(added, out.size(), segments[i].text.size());
        if (spans[i].matched()) copies.copy(spans[i].start, out.size(), spans[i].size());
        out += segments[i].text;
      }
      last_end = m.end();
      applied = true;
    });
    // No match, or the gate refused them all: the text is as before and out is dropped.
    if (!applied) continue;
    copies.copy(last_end, out.size(), current.size() - last_end);
    out.append(current.substr(last_end));
    if (out != result.text) {
      // Taken while current still views the old text, whose size sets the length of the map.
      std::vector<std::int64_t> to = copies.targets(current.size());
      if (!result.positions.empty()) result.positions = CopyMap::moved(result.positions, to);
      if (!carried_to) {
        carried_to = std::move(to);
      } else {
        for (std::int64_t& p : *carried_to) {
          // Chains the maps: if a character went to 6 before and this rule moves 6 to 9, its entry
          // becomes 9. A character already gone stays at -1, and one dropped by this rule becomes
          // -1.
          if (p >= 0) p = to[static_cast<std::size_t>(p)];
        }
      }
      result.text = std::move(out);
      folded = fold_diacritics(result.text);
    }
    // These positions refer to the new text, so they are merged after the older ones have moved;
    // they count even when the rule left the text equal.
    result.positions.merge(added);
  }
  if (carried_to) {
    for (Positions* set : carried) {
      if (!set->empty()) *set = CopyMap::moved(*set, *carried_to);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Whole chunk

std::u32string CommandProcessor::process(std::u32string_view text) const {
  if (!enabled_) return std::u32string(text);
  // One policy is held for all three passes, so a registry replaced meanwhile cannot mix its rules
  // into this call.
  const std::shared_ptr<const Policy> held = policy();
  const std::u32string numbered = number_context_plain(*held, text);
  const std::u32string simple = simple_pass(*held, numbered, false).text;
  return pattern_plain(*held, simple);
}

FormattedText CommandProcessor::process_tagged(std::u32string_view text) const {
  if (!enabled_) return FormattedText{std::u32string(text), {}, {}};
  const std::shared_ptr<const Policy> held = policy();
  TaggedText numbered = number_context_tagged(*held, text);
  Positions all = std::move(numbered.positions);

  CopyMap copies;
  SimpleResult simple = simple_pass(*held, numbered.text, true, &copies);
  // The number-context positions move onto the new text before the simple pass's own, which
  // already refer to it, are merged in.
  if (!all.empty() && simple.text != numbered.text) all = copies.apply(all, numbered.text.size());
  all.merge(simple.command_positions);
  Positions closing = std::move(simple.closing_quote_positions);

  // Both sets hold positions in simple.text and are moved in place through the pattern rules; the
  // positions the rules add are merged afterwards.
  TaggedText patterned = pattern_tagged(*held, simple.text, {&all, &closing});
  all.merge(patterned.positions);
  return FormattedText{std::move(patterned.text), std::move(all), std::move(closing)};
}

}  // namespace corvane::commands
