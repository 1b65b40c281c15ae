#pragma once
// Laying a spellcheck answer onto commit text: the edge whitespace the
// backend trims, clinical numerals, the personal dictionary's last word, the
// command positions carried through every one of those rewrites, the
// corrections recorded on the commit, and the session's memory of
// misspellings for the turn-reconcile merge.
//
// Command positions move by the replacements actually made: the landed
// offsets of a merge, else an alignment of the two texts (an adopted answer,
// the numeral step, the final pass). A position whose character would not
// survive is dropped rather than moved onto another character.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/format/spellcheck_merge.h"
#include "corvane/records/correction_detail.h"
#include "corvane/records/models.h"
#include "corvane/records/text_provenance.h"

namespace corvane {

class PhoneticCorrector;
class RegexFormatter;

using CorrectionMap = std::map<std::string, std::string>;

// Correction maps ({"original", "corrected", "reason"}) as records, and back;
// a missing key reads as the empty text.
std::vector<CorrectionDetail> correction_details(const std::vector<CorrectionMap>& maps);
std::vector<CorrectionMap> correction_maps(const std::vector<CorrectionDetail>& details);

// Misspelling -> correction, by matching key, for one dictation session.
// Written from the loop and the commit-producing thread; each insertion and
// each copy is atomic.
class MisspellingMemory {
 public:
  // Adds each pair whose keys are non-empty and differ; a later pair with
  // the same key replaces the earlier one.
  void remember(const std::vector<CorrectionDetail>& corrections);
  std::map<std::u32string, std::u32string> snapshot() const;
  void reset();

 private:
  mutable std::mutex mutex_;
  std::map<std::u32string, std::u32string> pairs_;
};

// What laying an answer needs of the engine. Empty hooks are absent
// components.
struct SpellcheckResultContext {
  using PhoneticPass = std::function<std::pair<std::u32string, std::vector<CorrectionDetail>>(std::u32string_view)>;
  // The phonetic corrector's post-spellcheck pass.
  PhoneticPass phonetic_post_spellcheck = {};
  // The formatter's personal dictionary applied to one word.
  std::function<std::u32string(std::u32string_view)> personal_dictionary_word = {};
  // Clinical numerals in house form; the formatter's by default.
  std::function<std::u32string(std::u32string_view)> normalize_numerals;
  // Carries a head-casing verdict onto a respelled head word.
  std::function<void(const InjectCommit&)> refresh_turn_head = {};
  MisspellingMemory* memory = nullptr;

  SpellcheckResultContext();
};

// The hooks over the engine's phonetic corrector and formatter (either may
// be null); both must outlive the context.
SpellcheckResultContext spellcheck_result_context(PhoneticCorrector* phonetic, const RegexFormatter* formatter,
                                                  MisspellingMemory* memory);

// The personal dictionary over spellchecked text: the phonetic stage, then
// the dictionary's mappings over the words the spellchecker produced. Each
// correction has reason "personal_dictionary". Never raises: a failing stage
// is logged and the text keeps what was done before the failure.
std::pair<std::u32string, std::vector<CorrectionDetail>> apply_personal_dictionary_final_pass(
    std::u32string_view text, const std::vector<CorrectionDetail>& spell_corrections,
    const SpellcheckResultContext& context);

// `positions` of `old_text` after the replacements of a merge, applied in
// order (each offset into the text as the earlier ones left it). A position
// inside a replaced span, or one whose character differs in `new_text`, is
// dropped.
PositionRemap shift_positions(std::u32string_view old_text, const std::set<std::int64_t>& positions,
                              const std::vector<WordReplacement>& replacements, std::u32string_view new_text);

// One answer laid onto a text.
struct LaidSpellcheck {
  std::u32string spellchecked;  // edge whitespace restored, numerals normalised
  std::u32string final_text;    // after the final pass
  std::vector<CorrectionDetail> personal = {};
  std::set<std::int64_t> positions = {};
  std::set<std::int64_t> dropped = {};
};

// `input` answered with `corrected`. `replacements` are the merge's landed
// replacements when `corrected` is the merge's text (absent for an answer
// adopted whole). `positions` index `positions_text` (the text of the
// commit's formatted record).
LaidSpellcheck lay_spellcheck_answer(std::u32string_view input, std::u32string_view corrected,
                                     const std::vector<CorrectionDetail>& raw_corrections,
                                     const std::vector<WordReplacement>* replacements,
                                     std::u32string_view positions_text, const std::set<std::int64_t>& positions,
                                     const SpellcheckResultContext& context);

// Applies an answer to the commit whose final_text it checked: new text,
// formatted record (command positions carried, no closing quotes),
// corrections (the answer's with their reason or "symspell", then the final
// pass's), remembered pairs and the head-casing refresh.
void apply_spellcheck_results(InjectCommit& commit, std::u32string_view corrected,
                              const std::vector<CorrectionDetail>& raw_corrections,
                              const std::vector<WordReplacement>* replacements, const SpellcheckResultContext& context);

// The map the turn-reconcile merge keeps on-screen forms by: a copy of the
// session's pairs, plus each word of `texts` whose personal-dictionary form
// has another matching key.
std::map<std::u32string, std::u32string> reconcile_canonical_mappings(const std::vector<std::u32string>& texts,
                                                                      const SpellcheckResultContext& context);

}  // namespace corvane
