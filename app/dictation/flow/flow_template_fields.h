#pragma once
// Flow's view of a macro in the field: its {{label}} tokens, the labels the
// mapping service knows them by, the placeholder each belongs to and the
// text a field takes when nothing was dictated for it.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/dictation/range_edit.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/text.h"

namespace app {

struct FlowTemplateField {
  // The text between the braces.
  Text label{};
  // The field's label in the request and the reply; unique within a fill.
  Text assignedLabel{};
  std::optional<std::int64_t> placeholderIndex{};
  // Document offsets of the token, or of the field's current value.
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::optional<Text> currentText{};
  bool operator==(const FlowTemplateField&) const = default;
};

// Every {{label}} token of the text, its offsets with `base` added, in
// order.
std::vector<FlowTemplateField> parseTemplateFields(TextView text, std::int64_t base);

// Unique labels: a name seen once stays as it is unless that text is
// taken; repeated names become "<name> (1)", "<name> (2)", ... in order,
// skipping texts already used.
std::vector<Text> disambiguateFieldLabels(const std::vector<Text>& names);

// Gives each located field its placeholder and that placeholder's label:
// by position when the located labels hold the placeholders' names as one
// run in order, else each field the first free placeholder of its name; a
// field with no placeholder keeps its own label, made unique with " (n)".
std::vector<FlowTemplateField> assignFieldsToPlaceholders(std::vector<FlowTemplateField> fields,
                                                          const PlaceholderSession& session,
                                                          const std::vector<Text>& labels);

// The text a field takes without a dictated value: its placeholder's
// default, else its first option, else the label, written in braces when
// it is a generic label ("blank", "field 2", ...) or the field has no
// placeholder.
Text fieldDisplayText(const FlowTemplateField& field, const PlaceholderSession& session);

// The trimmed line of the inserted text that holds the placeholder, cut to
// 200 characters and "..."; none when that line is empty.
std::optional<Text> placeholderLineContext(TextView insertedText, const Placeholder& placeholder);

// The edits applied to a text that starts at document offset regionStart,
// from the last edit to the first; an edit outside the text is skipped.
Text applyFieldEdits(TextView text, std::int64_t regionStart, const std::vector<RangeEdit>& edits);

}  // namespace app
