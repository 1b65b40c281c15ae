#include "corvane/commit/postprocess/unvoiced_marks.h"

#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/format/rules/text_tables.h"
#include "corvane/turns/seam_words.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr std::u32string_view kLoneMarks = U".,!?;:";

std::int64_t index_of(std::size_t position) { return static_cast<std::int64_t>(position); }

}  // namespace

bool is_title_abbrev(std::u32string_view word) { return !word.empty() && rules::is_title_abbreviation(word); }

bool period_belongs_to_abbreviation(std::u32string_view text_before_period) {
  if (postprocess_tables().ABBREV_PERIOD_TAIL_PATTERN.search(text_before_period)) return true;
  return is_title_abbrev(last_word(text_before_period));
}

std::u32string demote_in_commit_pause_periods(std::u32string_view text, const std::set<std::int64_t>& voiced_positions) {
  return postprocess_tables().IN_COMMIT_PAUSE_PERIOD_PATTERN.replace(text, [&](const base::Match& m) {
    const std::u32string_view word = m.str(1);
    const std::size_t period = m.end(1);
    if (is_title_abbrev(word) || voiced_positions.contains(index_of(period))) return std::u32string(m.str());
    std::u32string joined(word);
    joined += U' ';
    joined += m.str(2);
    return joined;
  });
}

std::pair<std::u32string, std::set<std::int64_t>> strip_unvoiced_punct_before_medication_shorthand(
    std::u32string_view text, const std::set<std::int64_t>& command_positions) {
  bool replaced = false;
  std::u32string stripped =
      postprocess_tables().PUNCT_BEFORE_MEDICATION_SHORTHAND_PATTERN.replace(text, [&](const base::Match& m) {
        const std::size_t mark = m.start();
        if (command_positions.contains(index_of(mark))) return std::u32string(m.str());
        if (text[mark] == U'.' && period_belongs_to_abbreviation(text.substr(0, mark))) {
          return std::u32string(m.str());
        }
        replaced = true;
        return std::u32string(U" ");
      });
  if (!replaced) return {std::u32string(text), command_positions};
  std::set<std::int64_t> positions = remap_command_positions(text, command_positions, stripped);
  return {std::move(stripped), std::move(positions)};
}

bool is_lone_spoken_mark(std::u32string_view text, const FormattedText* formatted) {
  if (formatted == nullptr) return false;
  const std::u32string_view body = uc::strip(text);
  return body.size() == 1 && kLoneMarks.find(body.front()) != std::u32string_view::npos &&
         formatted->leading_punct_is_command();
}

}  // namespace corvane::postprocess
