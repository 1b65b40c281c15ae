#include "app/placeholders/macro_template.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/injection/transcript/ecma_text.h"
#include "app/placeholders/placeholder_tokens.h"
#include "base/json.h"

namespace app {

namespace {

Text jsonText(const base::Json& value) {
  if (value.is_string()) return toText(value.get<std::string>());
  std::string out;
  appendJson(out, value);
  return toText(out);
}

// A display holding "}" would type a marker that no reader finds again
// ("{{x}y}}"): its placeholder could never be selected or accepted.
bool breaksMarker(TextView display) { return display.find(U'}') != TextView::npos; }

struct Definition {
  std::optional<Text> default_;
  std::vector<Text> options;
};

std::optional<Definition> definitionFor(const std::optional<JsonMap>& definitions, const Text& name) {
  if (!definitions) return std::nullopt;
  const base::Json& map = definitions->get();
  if (!map.is_object()) return std::nullopt;
  const auto entry = map.find(toUtf8(name));
  if (entry == map.end() || !entry->is_object()) return std::nullopt;
  Definition definition;
  if (const auto value = entry->find("default"); value != entry->end() && !value->is_null()) {
    definition.default_ = jsonText(*value);
  }
  if (const auto list = entry->find("enum"); list != entry->end() && list->is_array()) {
    for (const base::Json& option : *list) definition.options.push_back(jsonText(option));
  }
  return definition;
}

Text displayFor(const Text& name, const std::optional<Definition>& definition) {
  if (!definition) return name;
  Text display;
  if (definition->default_ && !definition->default_->empty()) {
    display = *definition->default_;
  } else if (definition->options.empty()) {
    return name;
  } else {
    display = U"[";
    for (std::size_t i = 0; i < definition->options.size(); ++i) {
      if (i > 0) display += U" or ";
      display += definition->options[i];
    }
    display += U"]";
  }
  return breaksMarker(display) ? name : display;
}

}  // namespace

PlaceholderSession parseMacroTemplate(TextView macroText, const std::optional<JsonMap>& definitions) {
  Text inserted;
  std::vector<Shared<Placeholder>> placeholders;
  std::size_t copied = 0;
  for (const PlaceholderMatch& marker : findBraceMarkers(macroText)) {
    const auto markerStart = static_cast<std::size_t>(marker->start);
    inserted.append(macroText.substr(copied, markerStart - copied));
    const auto definition = definitionFor(definitions, marker->label);
    const Text display = displayFor(marker->label, definition);
    const auto start = static_cast<std::int64_t>(inserted.size());
    inserted += U"{{";
    inserted += display;
    inserted += U"}}";
    PlaceholderFields fields{.index = static_cast<std::int64_t>(placeholders.size()),
                             .label = display,
                             .start = start,
                             .end = static_cast<std::int64_t>(inserted.size())};
    if (definition) {
      fields.default_ = definition->default_;
      fields.options = List<Text>(std::vector<Text>(definition->options));
    }
    placeholders.push_back(Shared<Placeholder>::make(std::move(fields)));
    copied = static_cast<std::size_t>(marker->end);
  }
  inserted.append(macroText.substr(copied));
  const std::int64_t active = placeholders.empty() ? -1 : 0;
  return PlaceholderSession({.sourceText = Text(macroText),
                             .text = std::move(inserted),
                             .placeholders = List<Shared<Placeholder>>(std::move(placeholders)),
                             .activeIndex = active,
                             .anchorOffset = -1,
                             .revision = 0});
}

Text insertionPrefix(std::optional<char32_t> previous, bool needsNewLine) {
  if (!previous) return {};
  if (needsNewLine) return *previous == U'\n' || *previous == U'\r' ? Text() : Text(U"\n");
  return isEcmaSpace(*previous) ? Text() : Text(U" ");
}

MacroInsertionPoint macroInsertionPoint(const std::optional<FocusedTextInfo>& read, bool needsNewLine) {
  MacroInsertionPoint point;
  if (!read) return point;
  const FocusedTextInfo& info = *read;
  const std::int64_t rawCaret = info->hasSelection() ? info->selectionStart : info->caret;
  if (!trimSpace(info->text).empty()) {
    const std::int64_t local = info->toLocalOffset(rawCaret);
    std::optional<char32_t> previous;
    if (local >= 1) previous = info->text[static_cast<std::size_t>(local - 1)];
    point.prefix = insertionPrefix(previous, needsNewLine);
  }
  const std::int64_t base = info->sliceBase();
  const auto length = static_cast<std::int64_t>(info->text.size());
  point.insertionOffset = std::clamp(rawCaret, base, base + length) + static_cast<std::int64_t>(point.prefix.size());
  return point;
}

bool macroNeedsNewLine(TextView macroText) { return macroText.find_first_of(U"\n\r") != TextView::npos; }

}  // namespace app
