#pragma once
// The macro endpoints' wire records and the conversions between a macro's
// template text (placeholder tokens such as "{{exam}}") and the editor's
// display text. Pure data: no I/O. Offsets into editor text are UTF-16
// code units, as QString counts them.
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/store/records/decoded.h"
#include "app/store/records/json_value.h"
#include "app/store/records/macro_records.h"
#include "app/store/records/text.h"
#include "base/json_fwd.h"

namespace app {

// One macro object of the server's reply.
struct MacroDto {
  std::int64_t macroId = 0;
  std::optional<Text> macroName{};
  std::optional<Text> macroText{};
  std::optional<Text> macroTextType{};
  std::optional<Text> originalMacroText{};
  std::optional<bool> readOnly{};
  std::optional<bool> active{};
  std::optional<JsonMap> placeholders{};
  std::optional<Text> audioTrigger{};
  std::optional<Text> selectionCriteria{};
  std::optional<Text> linkLevel{};
  std::optional<std::int64_t> linkId{};
  std::optional<Text> age{};
  std::optional<Text> gender{};
  std::optional<Text> examName{};
  std::optional<bool> isDefault{};
  std::optional<bool> locked{};
  // Read by readInstructions.
  std::optional<Text> instructions{};
  std::optional<Text> macroLocation{};
  std::optional<Text> triggerType{};
  std::optional<bool> replacesOrbiskMacro{};
  std::optional<Text> dareduzivStatus{};

  // A value of a kind the field does not take fails the whole object.
  static Decoded<MacroDto> fromJson(const base::Json& object);
  // The 22 keys in the reply's order, nulls included.
  base::Json toJson() const;
  Macro toMacro() const;
  // The audio trigger, else the exam name (both trimmed), else the cleaned
  // name.
  std::optional<Text> spokenTrigger() const;

  bool operator==(const MacroDto&) const = default;
};

// A macro name as a trigger: underscores as spaces, e-mail-like tokens and
// " - " dropped, white space collapsed; the name itself when that leaves
// nothing.
std::optional<Text> cleanMacroName(const std::optional<Text>& name);
// A macro's instructions as text: none for none (or null), a string as it
// is, a list's items as texts (a null item empty) with the empty ones
// dropped and the rest joined by "\n", any other value its text form.
std::optional<Text> readInstructions(const base::Json* value);

struct CreateMacroRequest {
  std::int64_t templateId = 0;
  Text text{};
  // An object; empty without placeholders.
  JsonMap placeholderDetails{};
  Text name{};
  Text examName{};
  std::optional<std::int64_t> tarvikAccountId{};
  Text textType{};

  base::Json toJson() const;
  // What goes on the wire: toJson without "tarvik_account_id".
  base::Json body() const;
};

struct UpdateMacroRequest {
  std::optional<Text> name{};
  std::optional<Text> text{};
  std::optional<JsonMap> placeholderDetails{};
  std::optional<Text> examName{};
  std::optional<Text> ageRange{};
  std::optional<Text> applicableGender{};
  std::optional<bool> isDefault{};
  std::optional<bool> active{};
  std::optional<std::int64_t> tarvikAccountId{};
  std::optional<Text> textType{};
  std::optional<Text> macroLocation{};

  base::Json toJson() const;
  base::Json body() const;
};

struct DareduzivCopyRequest {
  Text audioTrigger{};
  Text text{};
  Text textType{};
  // Left out of the body when none.
  std::optional<JsonMap> placeholderDetails{};

  base::Json toJson() const;
};

Decoded<CreateMacroResult> createMacroResponseFromJson(const base::Json& object);
// The id of the new copy.
Decoded<std::int64_t> dareduzivCopyResponseFromJson(const base::Json& object);

// A text turned into a macro by the server.
struct ConvertedMacro {
  Text text{};
  JsonMap placeholderDetails{};
  bool operator==(const ConvertedMacro&) const = default;
};
// Both "text" and "placeholder_details" are required.
Decoded<ConvertedMacro> convertTextToMacroResponseFromJson(const base::Json& object);

// The body of the text-to-macro request.
base::Json convertTextRequestJson(TextView text);

// One placeholder as the editor works with it.
struct PlaceholderDetails {
  QString name{};
  QString label{};
  PlaceholderType type = PlaceholderType::text;
  QString defaultValue{};
  QStringList options{};
  std::optional<QString> description{};
  bool required = true;
  // The range of its display text (or, from parsePlaceholderDetails, of its
  // token) in the editor's content.
  std::optional<int> start{};
  std::optional<int> end{};

  static PlaceholderDetails fromJson(const QString& name, const base::Json& definition);
  base::Json toJson() const;
  QString displayText() const;
  // "{{" + name + "}}".
  QString token() const;

  bool operator==(const PlaceholderDetails&) const = default;
};

// The definitions of the tokens of a template, in text order, each with the
// range of its whole token. A token whose name is not in the map stays text.
std::vector<PlaceholderDetails> parsePlaceholderDetails(const QString& templateText, const JsonMap& placeholders);
// The inverse of the display: tokens back in place of the display texts,
// by range where the range still holds its display text, else at the first
// occurrence no other placeholder holds.
QString restorePlaceholderTokens(const QString& displayText, const std::vector<PlaceholderDetails>& definitions);
// The "placeholder_details" object: name → definition, a later definition
// of a name replacing the earlier one.
base::Json placeholderDetailsToJson(const std::vector<PlaceholderDetails>& definitions);

// The template text the editor saves: tokens restored over the field's text
// as it stands (the ranges are measured on it), then trimmed.
QString buildMacroText(const QString& fieldText, const std::vector<PlaceholderDetails>& definitions);


}  // namespace app
