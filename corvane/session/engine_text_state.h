#pragma once
// The text-side state the engine hands to the command router before the
// text pipeline itself is built: the boundary detector's command hints (its
// configured first words, starter phrases, command hold and the multi-word
// command prefix set) and the formatter's personal dictionary and
// no-automatic-punctuation switch. The boundary decisions and the formatting
// that read them belong to the text pipeline.
#include "base/json_fwd.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/records/session_stats.h"

namespace corvane {

class DictionaryFormatter final : public RegexFormatter {
 public:
  void update_personal_dictionary(const base::Json& entries) override;
  // The last list pushed (null before the first push).
  const base::Json& personal_dictionary() const { return entries_.get(); }

  bool no_auto_punctuation = false;

 private:
  JsonValue entries_;
};

}  // namespace corvane
