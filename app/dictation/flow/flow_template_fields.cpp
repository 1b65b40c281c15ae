/*
 * Finds a macro's tokens, names them uniquely, ties them to placeholders and writes replacements
 * back into the text. Token offsets are document offsets, made by adding a base when parsing and
 * taken back by subtracting the region's start when editing. The labels from
 * disambiguateFieldLabels are meant to run parallel to the session's placeholders, because
 * assignFieldsToPlaceholders looks them up by placeholder index.
 */
#include "app/dictation/flow/flow_template_fields.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

// A label needs at least one character and can't contain a closing brace, so "{{}}" is no token.
// The pattern is built once, on first use.
const base::Regex& templateToken() {
  static const base::Regex pattern(U"\\{\\{([^}]+)\\}\\}");
  return pattern;
}

// Anchored at both ends: "Blank", "field 2" and "input3" match, "text area" does not.
const base::Regex& genericLabel() {
  static const base::Regex pattern(U"^(blank|field|placeholder|input|text)\\s*\\d*$", base::RegexFlags::case_insensitive);
  return pattern;
}

Text numbered(TextView name, int n) { return Text(name) + U" (" + toText(std::to_string(n)) + U")"; }

// The first "<name> (n)" not yet used, counting on from `next`.
Text nextFree(TextView name, int& next, const std::set<Text>& used) {
  Text candidate;
  do {
    candidate = numbered(name, next++);
  } while (used.contains(candidate));
  return candidate;
}

// A valid index wins over the name, which matters when several placeholders share a label; the
// name search would give the first of them. The pointer is borrowed from the session, and null
// means no placeholder fits.
const Placeholder* placeholderOf(const FlowTemplateField& field, const PlaceholderSession& session) {
  const auto& placeholders = session->placeholders;
  if (field.placeholderIndex && *field.placeholderIndex >= 0 &&
      static_cast<std::size_t>(*field.placeholderIndex) < placeholders.size()) {
    return &*placeholders[static_cast<std::size_t>(*field.placeholderIndex)];
  }
  for (const auto& placeholder : placeholders) {
    if ((*placeholder)->label == field.label) return &*placeholder;
  }
  return nullptr;
}

}  // namespace

std::vector<FlowTemplateField> parseTemplateFields(TextView text, std::int64_t base) {
  std::vector<FlowTemplateField> fields;
  for (const auto& match : templateToken().find_all(text)) {
    const Text label(match.str(1));
    fields.push_back({.label = label,
                      .assignedLabel = label,
                      .start = base + static_cast<std::int64_t>(match.start()),
                      .end = base + static_cast<std::int64_t>(match.end())});
  }
  return fields;
}

// {"name", "dose", "name"} gives "name (1)", "dose", "name (2)". A name seen once can still be
// numbered: in {"a", "a", "a (1)"} the last text is already taken by the first, so it becomes "a
// (1) (1)".
std::vector<Text> disambiguateFieldLabels(const std::vector<Text>& names) {
  std::vector<Text> labels;
  std::set<Text> used;
  std::map<Text, int> nextNumber;
  for (const Text& name : names) {
    const bool repeated = std::count(names.begin(), names.end(), name) > 1;
    int& next = nextNumber.try_emplace(name, 1).first->second;
    Text label = !repeated && !used.contains(name) ? name : nextFree(name, next, used);
    used.insert(label);
    labels.push_back(std::move(label));
  }
  return labels;
}

std::vector<FlowTemplateField> assignFieldsToPlaceholders(std::vector<FlowTemplateField> fields,
                                                          const PlaceholderSession& session,
                                                          const std::vector<Text>& labels) {
  const auto& placeholders = session->placeholders;
  const std::size_t count = placeholders.size();
  std::optional<std::size_t> runStart;
  if (count > 0 && fields.size() >= count) {
    // Looks for the first place where all placeholder names stand side by side in order. With
    // placeholders dose, unit and fields dose, dose, unit, the run starts at 1, so the first dose
    // stays unmatched; matching by name alone would have given it the placeholder of the second.
    for (std::size_t at = 0; at + count <= fields.size() && !runStart; ++at) {
      bool inOrder = true;
      for (std::size_t k = 0; k < count && inOrder; ++k) inOrder = fields[at + k].label == (*placeholders[k])->label;
      if (inOrder) runStart = at;
    }
  }
  std::vector<bool> taken(count, false);
  std::set<Text> used;
  std::vector<std::size_t> unmatched;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::optional<std::size_t> index;
    if (runStart) {
      if (i >= *runStart && i < *runStart + count) index = i - *runStart;
    } else {
      for (std::size_t k = 0; k < count && !index; ++k) {
        if (!taken[k] && (*placeholders[k])->label == fields[i].label) index = k;
      }
    }
    if (!index) {
      unmatched.push_back(i);
      continue;
    }
    taken[*index] = true;
    fields[i].placeholderIndex = static_cast<std::int64_t>(*index);
    // A labels list shorter than the placeholders falls back to the field's own label.
    fields[i].assignedLabel = *index < labels.size() ? labels[*index] : fields[i].label;
    used.insert(fields[i].assignedLabel);
  }
  // Done after the matched fields, so that their labels are all reserved first. In the example
  // above the stray dose finds "dose" taken and becomes "dose (1)".
  for (const std::size_t i : unmatched) {
    int next = 1;
    Text label = used.contains(fields[i].label) ? nextFree(fields[i].label, next, used) : fields[i].label;
    used.insert(label);
    fields[i].assignedLabel = std::move(label);
  }
  return fields;
}

Text fieldDisplayText(const FlowTemplateField& field, const PlaceholderSession& session) {
  const Placeholder* placeholder = placeholderOf(field, session);
  if (placeholder) {
    const auto& p = placeholder->fields();
    if (p.default_ && !p.default_->empty()) return *p.default_;
    if (!p.options.empty()) return p.options[0];
  }
  // The braces keep the text a token that parseTemplateFields can find again.
  if (!placeholder || genericLabel().contains(field.label)) return U"{{" + field.label + U"}}";
  return field.label;
}

std::optional<Text> placeholderLineContext(TextView insertedText, const Placeholder& placeholder) {
  const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(placeholder->start, 0,
                                                                     static_cast<std::int64_t>(insertedText.size())));
  // Searches back from the character before the placeholder. In "Vitals\nBP {{bp}} mmHg" the
  // placeholder starts at 10, the line break is at 6 and the line begins at 7.
  const std::size_t lineStart = insertedText.find_last_of(U"\n", at == 0 ? 0 : at - 1);
  // The test for 0 matters when the text opens with a line break: the line would otherwise begin
  // at 1 but end at 0, and the length below would wrap round.
  const std::size_t from = at == 0 || lineStart == TextView::npos ? 0 : lineStart + 1;
  const std::size_t lineEnd = insertedText.find(U'\n', at);
  const TextView line = insertedText.substr(from, (lineEnd == TextView::npos ? insertedText.size() : lineEnd) - from);
  const TextView trimmed = base::unicode::strip(line);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.size() > 200) return Text(trimmed.substr(0, 200)) + U"...";
  return Text(trimmed);
}

Text applyFieldEdits(TextView text, std::int64_t regionStart, const std::vector<RangeEdit>& edits) {
  Text out(text);
  // The edits must be sorted by position. Going backwards, a replacement of another length shifts
  // text behind it and leaves the offsets of the edits still to come valid.
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    const std::int64_t start = edit->start - regionStart;
    const std::int64_t end = edit->end - regionStart;
    if (start < 0 || end < start || end > static_cast<std::int64_t>(out.size())) continue;
    out.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), edit->replacement);
  }
  return out;
}

}  // namespace app
