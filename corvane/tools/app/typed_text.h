#pragma once
// The target field as the app fills it from the engine's text events, for
// the main job's client: each inject.commit joined to the text before the
// caret as its prefix action says, a commit that is one of the app's own
// caret actions ("next line") carried out instead of typed, and a turn's
// reconcile replacing the text that turn typed. The caret stays at the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane::tools {

class TypedText {
 public:
  // `action_phrases`: the spoken commands the app carries out when one
  // arrives as a commit of its own (the registry's pass-through structural
  // phrases).
  explicit TypedText(std::vector<std::u32string> action_phrases);

  // What one inject.commit payload did: "typed", or "app action: <phrase>".
  std::string apply_commit(const base::Json& commit);
  // What one inject.turn_reconcile payload did.
  std::string apply_reconcile(const base::Json& reconcile);

  std::string text() const;
  const std::u32string& text32() const { return text_; }

 private:
  struct Piece {
    std::optional<std::int64_t> turn_order;
    std::size_t start = 0;
  };
  std::optional<std::u32string> action_of(std::u32string_view commit_text) const;
  void type(std::u32string text, std::string_view prefix_action, std::optional<std::int64_t> turn_order);

  std::vector<std::u32string> action_phrases_;
  std::u32string text_;
  std::vector<Piece> pieces_;
};

// The app's normal spacing before a commit: none at the start of the field
// or of a line, nor before a mark that closes on the word before it; the
// commit's own leading blanks otherwise, else one space.
std::u32string joined_with_normal_spacing(std::u32string_view before, std::u32string_view text);

}  // namespace corvane::tools
