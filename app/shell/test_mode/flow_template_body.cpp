/*
 * Turns the JSON bodies of the Flow test routes into store records and arms the canned mapper from
 * them. buildFlowTemplate first gathers the usable entries, then settles the template text, and
 * only then looks up each marker, since the spans are offsets into the finished text. The
 * functions keep no state of their own; armCannedMapper alone changes an object passed in.
 */
#include "app/shell/test_mode/flow_template_body.h"

#include <string>

#include "app/dictation/flow/canned_flow_mapper.h"
#include "app/shell/test_mode/test_mode_http.h"

namespace app {
namespace {

// entry.options: a list of strings (nulls are skipped); anything but a
// list is none.
List<Text> placeholderOptions(const base::Json& entry) {
  const auto found = entry.find("options");
  if (found == entry.end() || !found->is_array()) return {};
  std::vector<Text> options;
  for (const base::Json& option : *found) {
    // Skipped ahead of the type check, so ["a", null] gives one option while ["a", 3] throws.
    if (option.is_null()) continue;
    if (!option.is_string()) throw TestModeBodyError("body key \"options\" must be a list of strings");
    options.push_back(toText(option.get<std::string>()));
  }
  return List<Text>(std::move(options));
}

}  // namespace

// Looks at the list's shape only: [{"label": ""}] passes here, yet buildFlowTemplate makes no
// placeholder of it.
bool hasPlaceholderList(const base::Json& body) {
  const auto found = body.find("placeholders");
  return found != body.end() && found->is_array() && !found->empty();
}

PlaceholderSession buildFlowTemplate(const base::Json& body) {
  struct Entry {
    Text label;
    std::optional<Text> defaultValue;
    List<Text> options;
  };
  std::vector<Entry> entries;
  const auto list = body.find("placeholders");
  if (list != body.end() && list->is_array()) {
    for (const base::Json& element : *list) {
      if (!element.is_object()) throw TestModeBodyError("body key \"placeholders\" must be a list of objects");
      const Text label = toText(bodyString(element, "label").value_or(""));
      if (label.empty()) continue;
      const std::optional<std::string> defaultValue = bodyString(element, "default");
      entries.push_back({label, defaultValue ? std::optional(toText(*defaultValue)) : std::nullopt,
                         placeholderOptions(element)});
    }
  }
  Text templateText;
  if (const std::optional<std::string> given = bodyString(body, "template")) {
    templateText = toText(*given);
  } else {
    for (const Entry& entry : entries) {
      // A line break goes between markers, not before the first: labels A and B give
      // "{{A}}\n{{B}}", with spans 0-5 and 6-11.
      if (!templateText.empty()) templateText += U'\n';
      templateText += U"{{" + entry.label + U"}}";
    }
  }
  const auto length = static_cast<std::int64_t>(templateText.size());
  std::vector<Shared<Placeholder>> placeholders;
  std::size_t from = 0;
  for (const Entry& entry : entries) {
    const Text marker = U"{{" + entry.label + U"}}";
    const std::size_t at = templateText.find(marker, from);
    PlaceholderFields fields;
    // Counted from the placeholders made, so an entry skipped for its empty label leaves no gap in
    // the numbering.
    fields.index = static_cast<std::int64_t>(placeholders.size());
    fields.label = entry.label;
    fields.start = length;
    fields.end = length;
    if (at != Text::npos) {
      fields.start = static_cast<std::int64_t>(at);
      fields.end = static_cast<std::int64_t>(at + marker.size());
      // Moving past the match lets two entries with one label take successive markers: in "{{A}}
      // {{A}}" they span 0-5 and 6-11. A marker not found leaves the search position where it was.
      from = at + marker.size();
    }
    fields.default_ = entry.defaultValue;
    fields.options = entry.options;
    placeholders.push_back(Shared<Placeholder>::make(std::move(fields)));
  }
  PlaceholderSessionFields macro;
  macro.sourceText = templateText;
  macro.text = templateText;
  macro.placeholders = List<Shared<Placeholder>>(std::move(placeholders));
  macro.activeIndex = 0;
  macro.anchorOffset = -1;
  macro.revision = 0;
  return PlaceholderSession(std::move(macro));
}

std::vector<FlowFieldMapping> cannedMappings(const base::Json& body) {
  std::vector<FlowFieldMapping> mappings;
  const auto list = body.find("cannedMappings");
  if (list == body.end() || !list->is_array()) return mappings;
  for (const base::Json& element : *list) {
    if (!element.is_object()) continue;
    const std::optional<std::string> fieldId = bodyString(element, "fieldId");
    if (!fieldId || fieldId->empty()) continue;
    FlowFieldMappingFields fields;
    fields.fieldId = toText(*fieldId);
    // Without a "content" the field keeps the record's own default.
    if (const std::optional<std::string> content = bodyString(element, "content")) fields.content = toText(*content);
    fields.confidence = bodyNumber(element, "confidence");
    mappings.emplace_back(std::move(fields));
  }
  return mappings;
}

void armCannedMapper(CannedFlowMapper& mapper, const base::Json& body) {
  // Comes first so that a body without a "cannedModel" does not run with the previous request's;
  // if reading the mappings then throws, the mapper is left reset.
  mapper.reset();
  mapper.cannedMappings = cannedMappings(body);
  const auto model = body.find("cannedModel");
  // A model that is not a string is passed over like an absent one instead of throwing.
  if (model != body.end() && model->is_string() && !model->get<std::string>().empty()) {
    mapper.cannedModel = toText(model->get<std::string>());
  }
}

}  // namespace app
