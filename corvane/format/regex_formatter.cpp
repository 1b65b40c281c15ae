#include "corvane/format/regex_formatter.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "base/json.h"
#include "base/regex.h"
#include "base/rewrite_trail.h"
#include "base/scalar_pass.h"
#include "base/unicode.h"
#include "corvane/commands/processor.h"
#include "corvane/format/command_punct.h"
#include "corvane/format/notation/rules.h"
#include "corvane/format/number_grouping.h"
#include "corvane/format/quote_punctuation.h"
#include "corvane/format/rules/casing.h"
#include "corvane/format/rules/clinical_phrases.h"
#include "corvane/format/rules/disfluencies.h"
#include "corvane/format/rules/number_tables.h"
#include "corvane/format/rules/repeats.h"
#include "corvane/format/rules/spacing.h"
#include "corvane/format/rules/spoken_numbers.h"
#include "corvane/format/rules/stt_artifacts.h"
#include "corvane/format/rules/units.h"
#include "corvane/records/models.h"
#include "corvane/records/text_provenance.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// Roman numeral of a digit 1..6; the digit itself for any other.
std::u32string roman(std::u32string_view digit) {
  const auto numeral = lookup_folded(ROMAN_MAP, digit);
  return std::u32string(numeral ? *numeral : digit);
}

// Murmur grade with a denominator: "grade 3/6", "grade 3 over 6",
// "grade 3 out of 6".
std::u32string murmur_grades(std::u32string_view text) {
  static const base::Regex pattern(
      U"\\b(grade)\\s+([1-6])\\s*(?:/|over|out\\s+of)\\s*([1-6])\\b", kAnyCase);
  return pattern.replace(text, [](const base::Match& m) {
    std::u32string out(m.str(1));
    out += U' ';
    out += roman(m.str(2));
    out += U'/';
    out += roman(m.str(3));
    return out;
  });
}

// Stage with a sub-letter. The CKD sub-stages 3a and 3b stay Arabic and
// lower-case; every other becomes Roman (7 to 9 keep their digit) with the
// letter upper-cased.
std::u32string lettered_stages(std::u32string_view text) {
  static const base::Regex pattern(U"\\b(stage)\\s*([1-9])\\s?([A-Za-z])\\b", kAnyCase);
  return pattern.replace(text, [](const base::Match& m) {
    std::u32string out(m.str(1));
    out += U' ';
    const std::u32string letter(m.str(3));
    const std::u32string lower = uc::to_lower(letter);
    if (m.str(2) == U"3" && (lower == U"a" || lower == U"b")) {
      out += U'3';
      out += lower;
    } else {
      out += roman(m.str(2));
      out += uc::to_upper(letter);
    }
    return out;
  });
}

// Bare stage 1..4, left Arabic when a CKD or GOLD word stands in the 40
// characters before it.
std::u32string bare_stages(std::u32string_view text) {
  static const base::Regex pattern(U"\\b(stage)\\s*([1-4])\\b", kAnyCase);
  constexpr std::size_t kWindow = 40;
  return pattern.replace(text, [](const base::Match& m) {
    const std::size_t start = m.start();
    const std::size_t from = start > kWindow ? start - kWindow : 0;
    // The window is searched as a text of its own, so a word that its start
    // cuts in two counts as beginning there.
    const std::u32string window(m.subject().substr(from, start - from));
    if (number_tables().CKD_GOLD_CONTEXT.contains(window)) return std::u32string(m.str());
    std::u32string out(m.str(1));
    out += U' ';
    out += roman(m.str(2));
    return out;
  });
}

// Qualifier in lower case with whitespace runs made one space, to its
// canonical spelling; empty when the qualifier has none.
std::u32string canonical_qualifier(std::u32string_view qualifier) {
  std::u32string key;
  for (const WordPair& pair : split_words_keeping_separators(uc::to_lower(qualifier))) {
    if (pair.word.empty()) continue;
    if (!key.empty()) key.push_back(U' ');
    key += pair.word;
  }
  if (key == U"nyha") return U"NYHA";
  if (key == U"who") return U"WHO";
  if (key == U"ccs") return U"CCS";
  if (key == U"killip") return U"Killip";
  return {};
}

// Qualified class: "NYHA class 3" -> "NYHA class III".
std::u32string qualified_classes(std::u32string_view text) {
  static const base::Regex pattern(
      U"\\b(nyha|functional|heart\\s+failure|who|ccs|killip)\\s+(class)\\s+([1-4])\\b", kAnyCase);
  return pattern.replace(text, [](const base::Match& m) {
    std::u32string out = canonical_qualifier(m.str(1));
    if (out.empty()) out = std::u32string(m.str(1));
    out += U' ';
    out += m.str(2);
    out += U' ';
    out += roman(m.str(3));
    return out;
  });
}

}  // namespace

std::u32string RegexFormatter::normalize_clinical_numerals(std::u32string_view text) {
  // Each rule's word with its digit, searched first: most texts have none,
  // and the rules' own searches try every word that starts like theirs.
  static const base::Regex grade_digit(U"grade\\s+[1-6]", kAnyCase);
  static const base::Regex stage_digit(U"stage\\s*[1-9]", kAnyCase);
  static const base::Regex class_digit(U"class\\s+[1-4]", kAnyCase);
  std::u32string out(text);
  if (grade_digit.contains(out)) out = murmur_grades(out);
  if (stage_digit.contains(out)) {
    out = lettered_stages(out);
    out = bare_stages(out);
  }
  if (class_digit.contains(out)) out = qualified_classes(out);
  return out;
}

RegexFormatter::RegexFormatter(std::shared_ptr<const commands::CommandProcessor> command_processor)
    : command_processor_(std::move(command_processor)),
      personal_dict_(std::make_shared<const PersonalDictionary>()) {}

RegexFormatter::~RegexFormatter() = default;

void RegexFormatter::update_personal_dictionary(const base::Json& entries) {
  personal_dict_.store(PersonalDictionary::compile(entries));
}

base::Json RegexFormatter::personal_dictionary() const { return personal_dict_.load()->source(); }

RegexFormatter::Configuration RegexFormatter::configuration() const {
  Configuration configuration;
  configuration.dictionary = personal_dict_.load();
  if (command_processor_) {
    configuration.registry = command_processor_->shared_registry();
    configuration.commands_enabled = command_processor_->enabled();
    configuration.list_continuations_open = command_processor_->list_continuations_open();
  }
  configuration.no_auto_punctuation = no_auto_punctuation;
  return configuration;
}

std::unique_ptr<RegexFormatter> RegexFormatter::with_list_continuations_open() const { return with_list_state({}); }

std::unique_ptr<RegexFormatter> RegexFormatter::with_list_state(std::function<bool()> list_active_fn) const {
  if (!command_processor_) return nullptr;
  auto copy = std::make_unique<RegexFormatter>(std::make_shared<const commands::CommandProcessor>(
      command_processor_->with_list_state(std::move(list_active_fn))));
  copy->personal_dict_.store(personal_dict_.load());
  copy->no_auto_punctuation = no_auto_punctuation;
  return copy;
}

bool RegexFormatter::would_personal_dict_match(std::u32string_view word) const {
  return personal_dict_.load()->would_match(word);
}

std::u32string RegexFormatter::apply_personal_dictionary_to_word(std::u32string_view word) const {
  return apply_personal_dictionary(word);
}

std::vector<PersonalDictDisplayEntry> RegexFormatter::personal_dictionary_display_entries() const {
  return personal_dict_.load()->display_entries();
}

std::u32string RegexFormatter::apply_personal_dictionary(std::u32string_view text) const {
  return personal_dict_.load()->apply(text);
}
std::u32string RegexFormatter::strip_disfluencies(std::u32string_view text) { return rules::strip_disfluencies(text); }
std::u32string RegexFormatter::normalize_clinical_phrases(std::u32string_view text) {
  return corvane::normalize_clinical_phrases(text);
}
std::u32string RegexFormatter::convert_word_numbers(std::u32string_view text, std::u32string_view preceding_text) {
  return corvane::convert_word_numbers(text, preceding_text);
}
std::u32string RegexFormatter::normalize_times_multiplier(std::u32string_view text) {
  return corvane::normalize_times_multiplier(text);
}
std::u32string RegexFormatter::normalize_units(std::u32string_view text) { return corvane::normalize_units(text); }
std::u32string RegexFormatter::normalize_stt_artifacts(std::u32string_view text) {
  return rules::normalize_stt_artifacts(text);
}
std::u32string RegexFormatter::clean_spacing(std::u32string_view text) { return rules::clean_spacing(text); }
std::u32string RegexFormatter::dedupe_adjacent_repeats(std::u32string_view text) {
  return rules::dedupe_adjacent_repeats(text);
}
std::u32string RegexFormatter::capitalize_after_sentence(std::u32string_view text) const {
  return rules::capitalize_after_sentence(text, no_auto_punctuation);
}
std::u32string RegexFormatter::fix_unit_abbreviation_casing(std::u32string_view text) {
  return corvane::fix_unit_abbreviation_casing(text);
}
std::u32string RegexFormatter::fix_letter_designator_casing(std::u32string_view text) {
  return rules::fix_letter_designator_casing(text);
}

namespace {

// The rewrites of one stretch of steps, followed while there are command
// positions to move through them.
class StepTrail {
 public:
  StepTrail(std::u32string_view text, bool follow) : trail_(text.size()) {
    if (follow) recording_.emplace(trail_);
  }
  // Ends the stretch, then moves `positions` (ascending) from `before` onto
  // `after` when the text changed: along the stretches the steps left as
  // they were and over the windows they changed where the trail followed
  // every rewrite, by the full alignment otherwise.
  void remap(std::u32string_view before, std::u32string_view after, std::vector<std::int64_t>& positions) {
    recording_.reset();
    if (positions.empty() || before == after) return;
    const bool followed = trail_.intact() && trail_.size() == after.size();
    positions = followed ? KeptStretches(trail_.kept()).realigned(before, positions, after)
                         : remap_sorted_positions(before, positions, after);
  }

 private:
  base::RewriteTrail trail_;
  std::optional<base::RewriteTrail::Recording> recording_;
};

// `into` joined by `more`, ascending without repeats.
void merge_positions(std::vector<std::int64_t>& into, const std::set<std::int64_t>& more) {
  if (more.empty()) return;
  std::vector<std::int64_t> merged;
  merged.reserve(into.size() + more.size());
  std::set_union(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(merged));
  into = std::move(merged);
}

}  // namespace

FormattedText RegexFormatter::format_tagged(std::u32string_view input, bool skip_personal_dict, bool skip_disfluency,
                                            std::u32string_view preceding_text) const {
  // Every step's subject comes from these two texts, the dictionary and the
  // rule tables, and only the steps rewrite it: the patterns need not check
  // it again at every call.
  const base::ScalarPass pass({input, preceding_text});
  std::u32string text(input);
  if (!skip_personal_dict) text = apply_personal_dictionary(text);
  if (!skip_disfluency) text = strip_disfluencies(text);
  text = normalize_clinical_phrases(text);

  std::set<std::int64_t> cmd_positions;
  std::set<std::int64_t> closing_quotes;
  if (command_processor_) {
    FormattedText processed = command_processor_->process_tagged(text);
    text = std::move(processed.text);
    cmd_positions = std::move(processed.command_positions);
    closing_quotes = std::move(processed.closing_quote_positions);
  }

  if (!cmd_positions.empty()) {
    // The step knows where each kept character went; the closing quotes
    // follow the same way.
    PunctStripped stripped = strip_stt_punct_near_commands(text, cmd_positions, closing_quotes);
    text = std::move(stripped.text);
    cmd_positions = std::move(stripped.command_positions);
    closing_quotes = std::move(stripped.carried);
  }
  if (!cmd_positions.empty()) {
    QuoteNormalized quoted = normalize_quote_punctuation(text, cmd_positions, closing_quotes);
    text = std::move(quoted.text);
    cmd_positions = std::move(quoted.command_positions);
  }

  // From here on the positions ride through the steps as an ascending list.
  std::vector<std::int64_t> positions(cmd_positions.begin(), cmd_positions.end());

  const std::u32string pre_numbers = text;
  StepTrail numbers(text, !positions.empty());
  text = convert_word_numbers(text, preceding_text);
  numbers.remap(pre_numbers, text, positions);

  if (command_processor_) {
    StepTrail number_context(text, !positions.empty());
    FormattedText numeric = command_processor_->process_number_context_tagged(text);
    if (numeric.text != text) {
      number_context.remap(text, numeric.text, positions);
      merge_positions(positions, numeric.command_positions);
      text = std::move(numeric.text);
    }
  }

  const std::u32string pre_transform = text;
  StepTrail transforms(text, !positions.empty());
  text = normalize_clinical_numerals(text);
  text = normalize_times_multiplier(text);
  text = normalize_units(text);
  text = normalize_stt_artifacts(text);
  text = clean_spacing(text);
  text = dedupe_adjacent_repeats(text);
  text = capitalize_after_sentence(text);
  text = fix_unit_abbreviation_casing(text);
  text = fix_letter_designator_casing(text);
  text = notation::normalize_clinical_notation(text);
  transforms.remap(pre_transform, text, positions);

  std::u32string grouped = format_thousands_separators(text, preceding_text);
  if (grouped != text) {
    if (!positions.empty()) {
      positions = remap_indices_after_thousands_grouping(text, grouped, positions);
      std::sort(positions.begin(), positions.end());
      positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    text = std::move(grouped);
  }
  return FormattedText{std::move(text), std::set<std::int64_t>(positions.begin(), positions.end()), {}};
}

std::u32string RegexFormatter::format(std::u32string_view text, bool skip_personal_dict, bool skip_disfluency) const {
  return format_tagged(text, skip_personal_dict, skip_disfluency).text;
}

std::optional<BoundaryKind> detect_boundary_kind(std::u32string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == U' ' || text[end - 1] == U'\t')) --end;
  if (end == 0) return std::nullopt;
  const char32_t last = text[end - 1];
  if (last == U'\n') return BoundaryKind::SENTENCE_END;
  if (last == U'.' && end >= 2 && uc::is_decimal_digit(text[end - 2])) return std::nullopt;
  if (std::u32string_view(U".!?:;").find(last) != std::u32string_view::npos) return BoundaryKind::SENTENCE_END;
  return std::nullopt;
}

}  // namespace corvane
