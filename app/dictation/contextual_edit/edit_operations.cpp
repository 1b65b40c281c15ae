/*
 * Carries out the classifier's operation on the scope's text without touching the field.
 * applyContextualEditOperation picks the branch by name and prefers the classifier's replacement
 * where one is usable. The list formats otherwise go through parseListLines, which turns loose
 * text into headers, items and blanks, and joinLines, which puts the formatted entries together.
 * An outcome without text means a malformed argument; an operation that does not apply returns the
 * scope unchanged, which the service reports as no change.
 */
#include "app/dictation/contextual_edit/edit_operations.h"

#include "base/json.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;

const Regex& lineBreak() {
  static const Regex pattern(U"\\r?\\n");
  return pattern;
}

const Regex& listMarker() {
  static const Regex pattern(U"^(?:[\\-\\*\u2022]|\\d+[.)])\\s*");
  return pattern;
}

const Regex& header() {
  // The label starts with a letter and has at most 41 characters before the colon, so a long
  // clause that happens to contain a colon is not split off as a header.
  static const Regex pattern(U"^([A-Za-z][A-Za-z0-9 /&\\-]{0,40}):\\s*");
  return pattern;
}

const Regex& sentenceGap() {
  // The lookbehind leaves the punctuation with its sentence, and the required whitespace keeps
  // "2.5" in one piece.
  static const Regex pattern(U"(?<=[.!?])\\s+");
  return pattern;
}

Text trimmed(TextView text) { return Text(base::unicode::strip(text)); }

// Drops a whole run of full stops, so "Rest..." becomes "Rest", but leaves "?" and "!" in place.
Text withoutTrailingFullStops(Text text) {
  while (!text.empty() && text.back() == U'.') text.pop_back();
  return text;
}

Text withoutTrailingWhitespace(Text text) {
  text.resize(base::unicode::rstrip(text).size());
  return text;
}

Text joinLines(const std::vector<Text>& lines) {
  Text out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += U'\n';
    out += lines[i];
  }
  // A blank entry at the end of the list would otherwise leave empty lines behind the last item.
  return withoutTrailingWhitespace(std::move(out));
}

void addItem(std::vector<ListLine>& lines, TextView item) {
  lines.push_back({EntryKind::item, withoutTrailingFullStops(Text(item))});
}

// Tells two cases apart: a missing argument gives nullopt and leaves error alone, while one of the
// wrong type also fills error. The caller therefore has to look at error first.
std::optional<Text> argText(const JsonMap& args, const char* key, std::string& error) {
  const base::Json& object = args.get();
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (!found->is_string()) {
    error = std::string("replace_all argument \"") + key + "\" is not a text";
    return std::nullopt;
  }
  return toText(found->get_ref<const std::string&>());
}

// Scans from left to right without overlaps and never searches inserted text: "aaa" with "aa" to
// "b" gives "ba". The caller must rule out an empty from, since the scan would not advance.
Text replaceAll(TextView text, TextView from, TextView to) {
  Text out;
  std::size_t at = 0;
  for (std::size_t found = text.find(from); found != TextView::npos; found = text.find(from, at)) {
    out.append(text.substr(at, found - at));
    out.append(to);
    at = found + from.size();
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

// "Plan: Rest. Drink water." gives the header "Plan:" and the items "Rest" and "Drink water".
std::vector<ListLine> parseListLines(TextView text) {
  std::vector<ListLine> lines;
  for (const Text& raw : lineBreak().split(text)) {
    const Text line = trimmed(raw);
    if (line.empty()) {
      // Blank lines before the first entry are dropped and later runs collapse into one.
      if (!lines.empty() && lines.back().kind != EntryKind::blank) lines.push_back({EntryKind::blank, {}});
      continue;
    }
    // A line that already has a marker stays one item, even when it holds several sentences or a
    // label.
    if (const auto marker = listMarker().match_at(line)) {
      addItem(lines, TextView(line).substr(marker->end()));
      continue;
    }
    TextView rest = line;
    if (const auto label = header().match_at(line)) {
      lines.push_back({EntryKind::header, Text(label->str(1)) + U":"});
      rest = TextView(line).substr(label->end());
    }
    for (const Text& part : sentenceGap().split(trimmed(rest))) {
      const Text item = trimmed(part);
      if (!item.empty()) addItem(lines, item);
    }
  }
  return lines;
}

// The prose direction does not use parseListLines, so full stops and headers survive there: "-
// Rest.\n- Walk." becomes "Rest. Walk.".
Text toBulletList(TextView text, const JsonMap& args) {
  const base::Json& object = args.get();
  if (object.is_object()) {
    const auto direction = object.find("direction");
    if (direction != object.end() && direction->is_string() &&
        base::unicode::to_lower(toText(direction->get_ref<const std::string&>())) == U"to_prose") {
      Text prose;
      for (const Text& raw : lineBreak().split(text)) {
        const auto marker = listMarker().match_at(raw);
        const Text line = trimmed(marker ? TextView(raw).substr(marker->end()) : TextView(raw));
        if (line.empty()) continue;
        if (!prose.empty()) prose += U' ';
        prose += line;
      }
      return prose;
    }
  }
  std::vector<Text> out;
  for (const ListLine& line : parseListLines(text)) {
    switch (line.kind) {
      case EntryKind::blank:
        out.emplace_back();
        break;
      case EntryKind::item:
        out.push_back(U"\u2022 " + line.text);
        break;
      case EntryKind::header:
        out.push_back(line.text);
        break;
    }
  }
  return joinLines(out);
}

Text toNumberedList(TextView text) {
  std::vector<Text> out;
  int counter = 0;
  std::optional<EntryKind> previous;
  for (const ListLine& line : parseListLines(text)) {
    // Blank lines of the source are ignored because this function sets its own spacing. "Plan:
    // Rest. Drink water." comes out as "Plan:", "1. Rest", an empty line, "2. Drink water".
    if (line.kind == EntryKind::blank) continue;
    if (line.kind == EntryKind::item) {
      if (!out.empty() && previous != EntryKind::header) out.emplace_back();
      ++counter;
      out.push_back(toText(std::to_string(counter)) + U". " + line.text);
    } else {
      if (!out.empty()) out.emplace_back();
      out.push_back(line.text);
      counter = 0;
    }
    previous = line.kind;
  }
  return joinLines(out);
}

Text keepEdgeSpaces(TextView scopeText, TextView replacement) {
  // An empty replacement stays empty, so that a deletion does not leave the edge spaces behind.
  if (replacement.empty()) return {};
  Text out(replacement);
  if (!scopeText.empty() && scopeText.front() == U' ' && out.front() != U' ') out.insert(out.begin(), U' ');
  if (!scopeText.empty() && scopeText.back() == U' ' && out.back() != U' ') out.push_back(U' ');
  return out;
}

EditOperationOutcome applyContextualEditOperation(TextView scopeText, const ContextualEditOperation& operation) {
  std::optional<Text> replacement;
  if (operation->replacementText) replacement = keepEdgeSpaces(scopeText, trimmed(*operation->replacementText));
  const Text& op = operation->op;
  if (op == U"format_bullets") {
    // An empty replacement counts as none for the two list formats, which then format locally. The
    // rewrites below accept it and so clear the scope.
    return {replacement && !replacement->empty() ? *replacement : toBulletList(scopeText, operation->args), {}};
  }
  if (op == U"format_numbered") {
    return {replacement && !replacement->empty() ? *replacement : toNumberedList(scopeText), {}};
  }
  if (op == U"make_concise" || op == U"fix_grammar" || op == U"transform") {
    return {replacement ? *replacement : Text(scopeText), {}};
  }
  if (op == U"replace_all") {
    std::string error;
    const std::optional<Text> from = argText(operation->args, "from", error);
    const std::optional<Text> to = argText(operation->args, "to", error);
    if (!error.empty()) return {std::nullopt, error};
    // With nothing to search for the scope is returned as it is; a missing "to" further down
    // deletes each match.
    if (!from || from->empty()) return {Text(scopeText), {}};
    return {replaceAll(scopeText, *from, to.value_or(Text{})), {}};
  }
  return {Text(scopeText), {}};
}

}  // namespace app
