#include "corvane/tools/app/typed_text.h"

#include <utility>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"

namespace corvane::tools {

namespace {

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string_view without_leading_blanks(std::u32string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

// Marks that attach to the word before them.
bool closes_on_previous(char32_t c) {
  return std::u32string_view(U".,;:!?)]}%'\u2019\u2026").find(c) != std::u32string_view::npos;
}

std::string text_field(const base::Json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::int64_t> turn_of(const base::Json& json) {
  const auto found = json.find("turn_order");
  if (found == json.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

// The one thing each caret action types here; the others move the caret
// elsewhere in a real field and type nothing into this one.
std::u32string typed_by_action(std::u32string_view phrase) { return phrase == U"next line" ? U"\n" : U""; }

}  // namespace

std::u32string joined_with_normal_spacing(std::u32string_view before, std::u32string_view text) {
  if (before.empty() || before.back() == U'\n' || is_blank(before.back())) {
    return std::u32string(without_leading_blanks(text));
  }
  if (text.empty() || is_blank(text.front()) || text.front() == U'\n' || closes_on_previous(text.front())) {
    return std::u32string(text);
  }
  return U" " + std::u32string(text);
}

TypedText::TypedText(std::vector<std::u32string> action_phrases) {
  for (const std::u32string& phrase : action_phrases) {
    action_phrases_.push_back(commands::CommandProcessor::normalize_spoken(phrase));
  }
}

std::optional<std::u32string> TypedText::action_of(std::u32string_view commit_text) const {
  const std::u32string spoken = commands::CommandProcessor::normalize_spoken(commit_text);
  for (const std::u32string& phrase : action_phrases_) {
    if (phrase == spoken) return phrase;
  }
  return std::nullopt;
}

std::string TypedText::apply_commit(const base::Json& commit) {
  const std::u32string text = base::utf8_to_u32(text_field(commit, "text"));
  if (const std::optional<std::u32string> action = action_of(text)) {
    // A caret move starts the next line without a blank left behind.
    while (!text_.empty() && is_blank(text_.back())) text_.pop_back();
    text_ += typed_by_action(*action);
    return "app action: " + base::u32_to_utf8(*action);
  }
  std::string prefix_action = text_field(commit, "prefix_action");
  if (prefix_action.empty()) prefix_action = "keep_space";
  if (prefix_action == "delete_space") {
    const auto count = commit.find("delete_preceding_count");
    const std::u32string named = base::utf8_to_u32(text_field(commit, "delete_preceding_char"));
    if (count != commit.end() && count->is_number_integer() && count->get<std::int64_t>() > 0) {
      const auto n = static_cast<std::size_t>(count->get<std::int64_t>());
      text_.erase(text_.size() - std::min(n, text_.size()));
    } else if (!named.empty() && text_.ends_with(named)) {
      text_.erase(text_.size() - named.size());
    }
  }
  type(text, prefix_action, turn_of(commit));
  return "typed";
}

void TypedText::type(std::u32string text, std::string_view prefix_action, std::optional<std::int64_t> turn_order) {
  while (!pieces_.empty() && pieces_.back().start > text_.size()) pieces_.pop_back();
  const std::size_t start = text_.size();
  if (prefix_action == "keep_space") {
    text_ += joined_with_normal_spacing(text_, text);
  } else {
    text_ += without_leading_blanks(text);
  }
  pieces_.push_back(Piece{turn_order, start});
}

std::string TypedText::apply_reconcile(const base::Json& reconcile) {
  const std::optional<std::int64_t> turn = turn_of(reconcile);
  if (reconcile.value("no_change", false)) return "no change";
  // The turn's text is the run of pieces it typed last, up to the caret.
  std::optional<std::size_t> from;
  for (std::size_t i = pieces_.size(); i-- > 0;) {
    if (pieces_[i].turn_order != turn) break;
    from = i;
  }
  if (!turn || !from) return "not applied: the turn's text is not the last typed";
  const std::size_t start = pieces_[*from].start;
  pieces_.resize(*from);
  text_.erase(start);
  type(base::utf8_to_u32(text_field(reconcile, "text")), "keep_space", turn);
  return "replaced the turn's text";
}

std::string TypedText::text() const { return base::u32_to_utf8(text_); }

}  // namespace corvane::tools
