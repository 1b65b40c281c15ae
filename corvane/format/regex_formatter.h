#pragma once
// The chunk formatter: turns one chunk of recognised words into formatted
// clinical text in a fixed order of steps, and records which characters a
// voice command produced (the command positions), moving them through every
// step that rewrites the text.
//
// The UI-link commands use it for the personal dictionary push and the
// clinical-numeral normalisation that post-edit replacements go through.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/format/personal_dictionary.h"
#include "corvane/records/models.h"

namespace corvane {

namespace commands {
class CommandProcessor;
class CommandRegistry;
}

class RegexFormatter {
 public:
  // Without a processor, command replacement, the two command-punctuation
  // steps and the number-context rules are skipped and no command positions
  // arise. The processor is shared with the engine, which switches it.
  explicit RegexFormatter(std::shared_ptr<const commands::CommandProcessor> command_processor = nullptr);
  virtual ~RegexFormatter();

  // Replaces every personal dictionary entry with `entries`, a JSON list of
  // entry maps (`misspelled`, `correct` and the optional enrichment fields
  // `preferred_display`, `sentence_start_display`, `casing_rule`, `category`,
  // `is_acronym`, `casing_only`). Anything but a list clears it. The new
  // dictionary is compiled first and swapped in whole, so a call in progress
  // works on one dictionary from start to end; when an entry is not a map or
  // a text field is not text, std::invalid_argument is thrown and the old
  // dictionary stays.
  virtual void update_personal_dictionary(const base::Json& entries);
  // The last list installed (an empty list before the first push).
  base::Json personal_dictionary() const;
  // Whether some dictionary entry occurs anywhere in `word`.
  bool would_personal_dict_match(std::u32string_view word) const;
  // The dictionary applied to one word; an empty word or dictionary returns
  // the word.
  std::u32string apply_personal_dictionary_to_word(std::u32string_view word) const;
  // The casing of each entry's correct text, in list order.
  std::vector<PersonalDictDisplayEntry> personal_dictionary_display_entries() const;

  // True while the user dictates without automatic punctuation; the engine
  // sets it at every pipeline start.
  bool no_auto_punctuation = false;

  // Everything a result depends on besides its input: while two readings
  // compare equal, a text formats the same way.
  struct Configuration {
    std::shared_ptr<const PersonalDictionary> dictionary;
    std::shared_ptr<const commands::CommandRegistry> registry;
    bool commands_enabled = false;
    bool list_continuations_open = false;
    bool no_auto_punctuation = false;

    bool operator==(const Configuration&) const = default;
  };
  Configuration configuration() const;
  // The processor of the command steps; null without commands.
  const commands::CommandProcessor* command_processor() const { return command_processor_.get(); }
  // A formatter of the same configuration whose commands replace list
  // continuations wherever they stand; null without commands.
  std::unique_ptr<RegexFormatter> with_list_continuations_open() const;
  // A copy whose command step asks `list_active_fn` for the list state;
  // null without a command processor.
  std::unique_ptr<RegexFormatter> with_list_state(std::function<bool()> list_active_fn) const;

  // The formatted chunk with its command positions; closing-quote positions
  // are always empty, the quote step being their last reader.
  // `skip_personal_dict` and `skip_disfluency` are set on a re-format of
  // text that already had a full pass. `preceding_text` is the injected
  // text ending right before `text`; only the label-aware steps read it.
  FormattedText format_tagged(std::u32string_view text, bool skip_personal_dict = false,
                              bool skip_disfluency = false, std::u32string_view preceding_text = {}) const;
  // The text of format_tagged with an empty preceding text.
  std::u32string format(std::u32string_view text, bool skip_personal_dict = false,
                        bool skip_disfluency = false) const;

  // Clinical grade, stage and class numerals in house form: a murmur grade
  // with its denominator in Roman numerals ("grade 3/6" -> "grade III/VI"), a
  // cancer stage in Roman with an upper-case sub-letter ("stage 4a" ->
  // "stage IVA"), the CKD sub-stages 3a/3b and stages after a CKD or GOLD
  // word in Arabic, a qualified class (NYHA, CCS, Killip, WHO, functional,
  // heart failure) in Roman. Needs no formatter instance; never fails.
  static std::u32string normalize_clinical_numerals(std::u32string_view text);

  // Text steps of the pipeline that track no positions. Those not yet filled
  // in return their input.
  std::u32string apply_personal_dictionary(std::u32string_view text) const;
  static std::u32string strip_disfluencies(std::u32string_view text);
  static std::u32string normalize_clinical_phrases(std::u32string_view text);
  static std::u32string convert_word_numbers(std::u32string_view text, std::u32string_view preceding_text);
  static std::u32string normalize_times_multiplier(std::u32string_view text);
  static std::u32string normalize_units(std::u32string_view text);
  static std::u32string normalize_stt_artifacts(std::u32string_view text);
  static std::u32string clean_spacing(std::u32string_view text);
  static std::u32string dedupe_adjacent_repeats(std::u32string_view text);
  std::u32string capitalize_after_sentence(std::u32string_view text) const;
  static std::u32string fix_unit_abbreviation_casing(std::u32string_view text);
  static std::u32string fix_letter_designator_casing(std::u32string_view text);

 private:
  std::shared_ptr<const commands::CommandProcessor> command_processor_;
  std::atomic<std::shared_ptr<const PersonalDictionary>> personal_dict_;
};

// SENTENCE_END when the chunk, without trailing spaces and tabs, ends in a
// line feed or one of ".!?:;" (but not digits and a period, a list number or
// a decimal still being spoken); none otherwise. A comma is never a boundary.
std::optional<BoundaryKind> detect_boundary_kind(std::u32string_view text);

}  // namespace corvane
