/*
 * Decodes the server's macro replies, encodes the requests sent back, and converts macro text
 * between its token form and the form an editor shows. The reply decoders read through a
 * JsonFields reader that remembers a failure, so they take their fields first and ask once, before
 * building a result, whether it may be used. A decoded MacroDto becomes a Macro in toMacro, which
 * fills in defaults and settles the trigger. On the editor's side, parsePlaceholderDetails finds
 * the tokens, displayText gives the words shown for one, and buildMacroText puts the tokens back
 * for saving.
 */
#include "app/macros/macro_wire.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QRegularExpression>

#include "app/store/records/json_fields.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::string_view kMacroType = "macro";

// A value of another kind, such as 1 or "true", marks the reader as failed and also comes back as
// none. Only failed() tells that apart from an absent key, so a caller has to check it before
// using the record.
std::optional<bool> optionalBool(JsonFields& fields, std::string_view key) {
  const base::Json* v = fields.find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) return fields.fail(key, "is not a boolean"), std::nullopt;
  return v->get<bool>();
}

// None is written as JSON null rather than by leaving the key out, so the set of keys in the
// object does not depend on which fields are filled.
base::Json textOrNull(const std::optional<Text>& text) {
  return text ? base::Json(toUtf8(*text)) : base::Json();
}

template <class T>
base::Json valueOrNull(const std::optional<T>& value) {
  return value ? base::Json(*value) : base::Json();
}

base::Json mapOrNull(const std::optional<JsonMap>& map) { return map ? map->get() : base::Json(); }

// A value as text: a string as it is, anything else in its JSON-like form.
std::string textFormOf(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  std::string out;
  appendJson(out, value);
  return out;
}

QString qText(const base::Json& value) { return QString::fromStdString(textFormOf(value)); }

// Text made of white space alone counts as none, which lets spokenTrigger move on to its next
// source.
std::optional<Text> trimmedNonEmpty(const std::optional<Text>& text) {
  if (!text) return std::nullopt;
  const TextView trimmed = base::unicode::strip(*text);
  if (trimmed.empty()) return std::nullopt;
  return Text(trimmed);
}

// Works on its own copy of the object, so the erase changes nothing the caller holds; a missing
// key is no error.
base::Json withoutAccountId(base::Json object) {
  object.erase("tarvik_account_id");
  return object;
}

}  // namespace

Decoded<MacroDto> MacroDto::fromJson(const base::Json& object) {
  if (!object.is_object()) return DecodeFailure{std::string(kMacroType), "", "is not an object"};
  JsonFields f(object, kMacroType);
  MacroDto dto;
  const std::optional<std::int64_t> id = f.optionalIntegerPart("macro_id");
  // Raised only when nothing has failed yet, so that an id of the wrong kind keeps its own reason
  // instead of being reported as missing.
  if (!id && !f.failed()) f.fail("macro_id", "is missing");
  dto.macroId = id.value_or(0);
  dto.macroName = f.optionalText("macro_name");
  dto.macroText = f.optionalText("macro_text");
  dto.macroTextType = f.optionalText("macro_text_type");
  dto.originalMacroText = f.optionalText("original_macro_text");
  dto.readOnly = optionalBool(f, "read_only");
  dto.active = optionalBool(f, "active");
  // Without an object the field stays none, not an empty map, and toJson then writes null for it.
  if (const base::Json* placeholders = f.object("placeholders")) dto.placeholders = JsonMap(*placeholders);
  dto.audioTrigger = f.optionalText("audio_trigger");
  dto.selectionCriteria = f.optionalText("selection_criteria");
  dto.linkLevel = f.optionalText("link_level");
  dto.linkId = f.optionalIntegerPart("link_id");
  dto.age = f.optionalText("age");
  dto.gender = f.optionalText("gender");
  dto.examName = f.optionalText("exam_name");
  dto.isDefault = optionalBool(f, "default");
  dto.locked = optionalBool(f, "locked");
  // Goes around the typed accessors because readInstructions takes any kind of value; a list or a
  // number here does not fail the macro.
  dto.instructions = readInstructions(f.find("instructions"));
  dto.macroLocation = f.optionalText("macro_location");
  dto.triggerType = f.optionalText("trigger_type");
  dto.replacesOrbiskMacro = optionalBool(f, "replaces_orbisk_macro");
  dto.dareduzivStatus = f.optionalText("dareduziv_status");
  if (f.failed()) return f.failure();
  return dto;
}

base::Json MacroDto::toJson() const {
  base::Json out = base::Json::object();
  out["macro_id"] = macroId;
  out["macro_name"] = textOrNull(macroName);
  out["macro_text"] = textOrNull(macroText);
  out["macro_text_type"] = textOrNull(macroTextType);
  out["original_macro_text"] = textOrNull(originalMacroText);
  out["read_only"] = valueOrNull(readOnly);
  out["active"] = valueOrNull(active);
  out["placeholders"] = mapOrNull(placeholders);
  out["audio_trigger"] = textOrNull(audioTrigger);
  out["selection_criteria"] = textOrNull(selectionCriteria);
  out["link_level"] = textOrNull(linkLevel);
  out["link_id"] = valueOrNull(linkId);
  out["age"] = textOrNull(age);
  out["gender"] = textOrNull(gender);
  out["exam_name"] = textOrNull(examName);
  out["default"] = valueOrNull(isDefault);
  out["locked"] = valueOrNull(locked);
  out["instructions"] = textOrNull(instructions);
  out["macro_location"] = textOrNull(macroLocation);
  out["trigger_type"] = textOrNull(triggerType);
  out["replaces_orbisk_macro"] = valueOrNull(replacesOrbiskMacro);
  out["dareduziv_status"] = textOrNull(dareduzivStatus);
  return out;
}

// With an audio trigger of blanks and an exam name " CT head " the result is "CT head". The name
// is reached only when both are blank or none.
std::optional<Text> MacroDto::spokenTrigger() const {
  if (auto trigger = trimmedNonEmpty(audioTrigger)) return trigger;
  if (auto exam = trimmedNonEmpty(examName)) return exam;
  return cleanMacroName(macroName);
}

// The trigger stored here is the settled one from spokenTrigger, not the raw field, so it can hold
// an exam name or a cleaned macro name. A missing active flag reads as active, while the other
// missing flags read as false. Link, status and original text are passed on as optionals, which
// keeps none apart from empty.
Macro MacroDto::toMacro() const {
  return Macro({.id = macroId,
                .name = macroName.value_or(Text()),
                .text = macroText.value_or(Text()),
                .textType = macroTextType.value_or(Text(U"STATIC_TEXT")),
                .audioTrigger = spokenTrigger().value_or(Text()),
                .isReadOnly = readOnly.value_or(false),
                .isActive = active.value_or(true),
                .placeholders = placeholders,
                .originalText = originalMacroText,
                .linkId = linkId,
                .linkLevel = linkLevel,
                .replacesOrbiskMacro = replacesOrbiskMacro.value_or(false),
                .triggerType = triggerType,
                .dareduzivStatus = dareduzivStatus});
}

std::optional<Text> cleanMacroName(const std::optional<Text>& name) {
  if (!name || name->empty()) return std::nullopt;
  // The patterns are built once, on the first call, and shared by later ones.
  static const base::Regex email(U"\\S+@\\S+\\.\\S+");
  static const base::Regex spacedDash(U"\\s+-\\s+");
  static const base::Regex blanks(U"\\s+");
  Text cleaned = *name;
  // Underscores go first so that the dash pattern can see blanks around a dash: "Chest_-_normal"
  // becomes "Chest - normal" and then "Chest normal". In the other order the dash would stay.
  std::replace(cleaned.begin(), cleaned.end(), U'_', U' ');
  // Dropping a token leaves the blanks that stood around it; the collapse and the strip below take
  // them away.
  cleaned = email.replace(cleaned, U"");
  cleaned = spacedDash.replace(cleaned, U" ");
  cleaned = blanks.replace(cleaned, U" ");
  const TextView trimmed = base::unicode::strip(cleaned);
  // A name such as "_" cleans to nothing and is returned unchanged, underscore included, so a name
  // that is not empty always yields a trigger.
  if (trimmed.empty()) return name;
  return Text(trimmed);
}

std::optional<Text> readInstructions(const base::Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_array()) return toText(textFormOf(*value));
  std::string joined;
  // For example ["Rest", null, "", "Ice"] gives "Rest\nIce". The break is added before a kept line
  // and only when one precedes it, so dropped items leave no blank lines.
  for (const base::Json& item : *value) {
    const std::string line = item.is_null() ? std::string() : textFormOf(item);
    if (line.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return toText(joined);
}

base::Json CreateMacroRequest::toJson() const {
  base::Json out = base::Json::object();
  out["template_id"] = templateId;
  out["template_section_reference_id"] = "subjective";
  out["text"] = toUtf8(text);
  // A map that holds anything but an object is sent as {}, so the key carries an object in every
  // create request. The update request differs and writes null when it has no map.
  out["placeholder_details"] = placeholderDetails.get().is_object() ? placeholderDetails.get() : base::Json::object();
  out["name"] = toUtf8(name);
  out["exam_name"] = toUtf8(examName);
  out["tarvik_account_id"] = valueOrNull(tarvikAccountId);
  out["trigger_type"] = "DAREDUZIV";
  out["text_type"] = toUtf8(textType);
  out["macro_location"] = "MACRO_ONLY_SECTION";
  return out;
}

base::Json CreateMacroRequest::body() const { return withoutAccountId(toJson()); }

// Unset fields are written as null, not left out. With only active set, body() still carries ten
// keys, nine of them null.
base::Json UpdateMacroRequest::toJson() const {
  base::Json out = base::Json::object();
  out["name"] = textOrNull(name);
  out["text"] = textOrNull(text);
  out["placeholder_details"] = mapOrNull(placeholderDetails);
  out["exam_name"] = textOrNull(examName);
  out["age_range"] = textOrNull(ageRange);
  out["applicable_gender"] = textOrNull(applicableGender);
  out["default"] = valueOrNull(isDefault);
  out["active"] = valueOrNull(active);
  out["tarvik_account_id"] = valueOrNull(tarvikAccountId);
  out["text_type"] = textOrNull(textType);
  out["macro_location"] = textOrNull(macroLocation);
  return out;
}

base::Json UpdateMacroRequest::body() const { return withoutAccountId(toJson()); }

base::Json DareduzivCopyRequest::toJson() const {
  base::Json out = base::Json::object();
  out["audio_trigger"] = toUtf8(audioTrigger);
  out["text"] = toUtf8(text);
  out["text_type"] = toUtf8(textType);
  // The one optional field here drops its key when none, where the update request would write
  // null.
  if (placeholderDetails) out["placeholder_details"] = placeholderDetails->get();
  return out;
}

Decoded<CreateMacroResult> createMacroResponseFromJson(const base::Json& object) {
  constexpr std::string_view type = "createMacro reply";
  if (!object.is_object()) return DecodeFailure{std::string(type), "", "is not an object"};
  JsonFields f(object, type);
  const std::optional<std::int64_t> macroId = f.optionalIntegerPart("macro_id");
  const std::optional<std::int64_t> linkId = f.optionalIntegerPart("macro_template_account_id");
  // Each check waits for a reader that has not failed, so the first problem is the one reported:
  // with both ids absent, the failure names macro_id.
  if (!f.failed() && !macroId) f.fail("macro_id", "is missing");
  if (!f.failed() && !linkId) f.fail("macro_template_account_id", "is missing");
  if (f.failed()) return f.failure();
  // Both dereferences rest on the checks above, which have already returned a failure if either id
  // is none.
  return CreateMacroResult({.macroId = *macroId, .macroTemplateAccountId = *linkId});
}

Decoded<std::int64_t> dareduzivCopyResponseFromJson(const base::Json& object) {
  constexpr std::string_view type = "createDareduzivCopy reply";
  if (!object.is_object()) return DecodeFailure{std::string(type), "", "is not an object"};
  JsonFields f(object, type);
  const std::optional<std::int64_t> id = f.optionalIntegerPart("dareduziv_macro_id");
  if (!f.failed() && !id) f.fail("dareduziv_macro_id", "is missing");
  if (f.failed()) return f.failure();
  return *id;
}

Decoded<ConvertedMacro> convertTextToMacroResponseFromJson(const base::Json& object) {
  constexpr std::string_view type = "convertTextToMacro reply";
  if (!object.is_object()) return DecodeFailure{std::string(type), "", "is not an object"};
  JsonFields f(object, type);
  const std::optional<Text> text = f.optionalText("text");
  const base::Json* details = f.object("placeholder_details");
  if (!f.failed() && !text) f.fail("text", "is missing");
  // Only absence fails: an empty object is accepted as a macro without placeholders.
  if (!f.failed() && !details) f.fail("placeholder_details", "is missing");
  if (f.failed()) return f.failure();
  return ConvertedMacro{*text, JsonMap(*details)};
}

base::Json convertTextRequestJson(TextView text) {
  base::Json out = base::Json::object();
  out["macro_text"] = toUtf8(text);
  return out;
}

// Reads leniently and never fails: a part that is absent, null or of an unusable kind leaves its
// default. A definition that is not an object therefore gives a required text placeholder with
// just its name.
PlaceholderDetails PlaceholderDetails::fromJson(const QString& name, const base::Json& definition) {
  PlaceholderDetails d;
  d.name = name;
  const auto find = [&](const char* key) -> const base::Json* {
    if (!definition.is_object()) return nullptr;
    const auto it = definition.find(key);
    // A null counts as absent, so a null description still lets the prompt be used. The pointer
    // leads into the definition and is good only while that lives.
    return it == definition.end() || it->is_null() ? nullptr : &*it;
  };
  const auto textsOf = [](const base::Json* list) {
    QStringList out;
    if (list && list->is_array()) {
      for (const base::Json& item : *list) out.push_back(qText(item));
    }
    return out;
  };
  const base::Json* enumeration = find("enum");
  // A filled "enum" list decides the type by itself, whatever "type" says: {"type": "string",
  // "enum": ["left", "right"]} is a dropdown with two options. This is the shape toJson writes. An
  // empty list falls through to the branch that goes by "type".
  if (enumeration && enumeration->is_array() && !enumeration->empty()) {
    d.type = PlaceholderType::dropdown;
    d.options = textsOf(enumeration);
  } else {
    const base::Json* type = find("type");
    const std::string typeName = type && type->is_string() ? type->get<std::string>() : std::string();
    // Any other type name, "string" and a missing one included, is read as text.
    d.type = typeName == "enum"     ? PlaceholderType::dropdown
             : typeName == "number" ? PlaceholderType::number
                                    : PlaceholderType::text;
    d.options = textsOf(find("options"));
  }
  if (const base::Json* label = find("label")) d.label = qText(*label);
  if (const base::Json* value = find("default")) d.defaultValue = qText(*value);
  if (const base::Json* description = find("description")) {
    d.description = qText(*description);
  } else if (const base::Json* prompt = find("ai_prompt")) {
    d.description = qText(*prompt);
  }
  const base::Json* required = find("required");
  // Required unless a boolean says otherwise; a string such as "false" does not count.
  d.required = required && required->is_boolean() ? required->get<bool>() : true;
  return d;
}

base::Json PlaceholderDetails::toJson() const {
  base::Json out = base::Json::object();
  out["required"] = required;
  if (type == PlaceholderType::dropdown && !options.isEmpty()) {
    out["type"] = "string";
    base::Json list = base::Json::array();
    for (const QString& option : options) list.push_back(option.toStdString());
    out["enum"] = std::move(list);
  } else {
    // A dropdown without options has to be written as "enum", since without an option list
    // "string" would be read back as text.
    out["type"] = type == PlaceholderType::dropdown ? "enum" : type == PlaceholderType::number ? "number" : "string";
    if (!defaultValue.isEmpty()) out["default"] = defaultValue.toStdString();
  }
  if (!label.isEmpty()) out["label"] = label.toStdString();
  // An empty description is left out like none, so it reads back as none.
  if (description && !description->isEmpty()) out["description"] = description->toStdString();
  return out;
}

// Options left and right show as "[left or right]"; a number with default 5 shows as "5", without
// one as its label, and without a label as "number". The result is never empty.
// restorePlaceholderTokens compares it with the edited text, so changing the format affects which
// ranges it recognises.
QString PlaceholderDetails::displayText() const {
  switch (type) {
    case PlaceholderType::dropdown:
      if (options.isEmpty()) return QStringLiteral("[options]");
      return QLatin1Char('[') + options.join(QStringLiteral(" or ")) + QLatin1Char(']');
    case PlaceholderType::number:
      if (!defaultValue.isEmpty()) return defaultValue;
      return label.isEmpty() ? QStringLiteral("number") : label;
    case PlaceholderType::text:
      break;
  }
  if (!defaultValue.isEmpty()) return defaultValue;
  return label.isEmpty() ? QStringLiteral("text") : label;
}

QString PlaceholderDetails::token() const { return QStringLiteral("{{") + name + QStringLiteral("}}"); }

std::vector<PlaceholderDetails> parsePlaceholderDetails(const QString& templateText, const JsonMap& placeholders) {
  std::vector<PlaceholderDetails> out;
  if (placeholders.empty()) return out;
  // A name is one run of word characters: "{{exam}}" is a token, while "{{exam date}}" is not and
  // stays text.
  static const QRegularExpression token(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
  const base::Json& map = placeholders.get();
  for (auto it = token.globalMatch(templateText); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString name = match.captured(1);
    const auto entry = map.find(name.toStdString());
    if (entry == map.end()) continue;
    PlaceholderDetails d;
    if (entry->is_object()) {
      d = PlaceholderDetails::fromJson(name, *entry);
    } else {
      // The short form maps a name straight to its default: {"side": "left"} gives a text
      // placeholder side showing "left". A null entry keeps the placeholder but gives it no
      // default.
      d.name = name;
      if (!entry->is_null()) d.defaultValue = qText(*entry);
    }
    // Group 0 is the token with its braces: in "Has {{exam}}" the range is 4 to 12. A name used
    // twice yields two entries, each with its own range.
    d.start = static_cast<int>(match.capturedStart(0));
    d.end = static_cast<int>(match.capturedEnd(0));
    out.push_back(std::move(d));
  }
  return out;
}

// Works in two passes. Definitions whose range still holds their display text claim it first; the
// rest then search the text for a place nobody has claimed. Nothing is replaced until every claim
// is made, so all offsets refer to the unchanged text.
QString restorePlaceholderTokens(const QString& displayText, const std::vector<PlaceholderDetails>& definitions) {
  if (definitions.empty()) return displayText;
  struct Replacement {
    qsizetype start;
    qsizetype end;
    QString token;
  };
  std::vector<Replacement> replacements;
  // Ranges exclude their end, so 0 to 4 and 4 to 8 touch without overlapping.
  const auto overlapsTaken = [&](qsizetype start, qsizetype end) {
    return std::any_of(replacements.begin(), replacements.end(),
                       [&](const Replacement& r) { return start < r.end && end > r.start; });
  };
  std::vector<const PlaceholderDetails*> stale;
  for (const PlaceholderDetails& d : definitions) {
    const QString shown = d.displayText();
    // The bounds are tested before the slice because QStringView::sliced requires a range inside
    // the text.
    const bool valid = d.start && d.end && *d.start >= 0 && *d.start <= *d.end && *d.end <= displayText.size() &&
                       QStringView(displayText).sliced(*d.start, *d.end - *d.start) == shown;
    if (valid && !overlapsTaken(*d.start, *d.end)) {
      replacements.push_back({*d.start, *d.end, d.token()});
    } else {
      stale.push_back(&d);
    }
  }
  // Longer texts search first, or a placeholder showing "left" could claim the word inside
  // another's "[left or right]". The stable sort keeps definition order among equal lengths, so
  // two showing the same words take the first and second free occurrence in that order.
  std::stable_sort(stale.begin(), stale.end(), [](const PlaceholderDetails* a, const PlaceholderDetails* b) {
    return a->displayText().size() > b->displayText().size();
  });
  for (const PlaceholderDetails* d : stale) {
    const QString shown = d->displayText();
    if (shown.isEmpty()) continue;
    // Moves on past claimed occurrences. A definition whose words are found nowhere gets no token
    // in the result.
    for (qsizetype at = displayText.indexOf(shown); at >= 0; at = displayText.indexOf(shown, at + 1)) {
      if (overlapsTaken(at, at + shown.size())) continue;
      replacements.push_back({at, at + shown.size(), d->token()});
      break;
    }
  }
  // Replaced from the back, because a token may differ in length from the words it replaces and
  // would shift every range after it.
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.start > b.start; });
  QString out = displayText;
  for (const Replacement& r : replacements) out.replace(r.start, r.end - r.start, r.token);
  return out;
}

base::Json placeholderDetailsToJson(const std::vector<PlaceholderDetails>& definitions) {
  base::Json out = base::Json::object();
  // Start and end are not part of what toJson writes, so positions do not reach the server.
  for (const PlaceholderDetails& d : definitions) out[d.name.toStdString()] = d.toJson();
  return out;
}

QString buildMacroText(const QString& fieldText, const std::vector<PlaceholderDetails>& definitions) {
  // Trimming has to come last: with two leading blanks removed first, every range would point two
  // units too far.
  return restorePlaceholderTokens(fieldText, definitions).trimmed();
}

}  // namespace app
