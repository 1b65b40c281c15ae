#include "app/store/records/contextual_edit_records.h"

#include <array>

#include "app/store/records/json_fields.h"
#include "app/store/records/record_impl.h"
#include "base/unicode.h"

namespace app {

APP_RECORD_INSTANCE(ContextualEditClassifyException);
APP_RECORD_INSTANCE(ContextualEditScope);
APP_RECORD_INSTANCE(ContextualEditOperation);
APP_RECORD_INSTANCE(ContextualEditUndo);

void ContextualEditClassifyExceptionFields::appendOwnString(std::string& out) const {
  out += "ContextualEditClassifyException: ";
  appendValue(out, message);
}

void ContextualEditScopeFields::appendOwnString(std::string& out) const {
  out += "ContextualEditScope(";
  appendValue(out, kind);
  out += ", ";
  appendValue(out, start);
  out += '-';
  appendValue(out, end);
  out += ", ";
  out += std::to_string(text.size());
  out += " chars)";
}

bool isUsable(const ContextualEditOperation& operation) {
  return !operation->op.empty() && operation->op != U"unknown";
}

Decoded<ContextualEditOperation> contextualEditOperationFromJson(const base::Json& object) {
  static constexpr std::array<TextView, 6> kOperations = {U"format_bullets", U"format_numbered", U"make_concise",
                                                          U"fix_grammar",    U"replace_all",     U"transform"};
  JsonFields in(object, "contextual edit");
  ContextualEditOperationFields f;
  if (const std::optional<Text> op = in.optionalText("op")) {
    const Text normalised = base::unicode::to_lower(base::unicode::strip(*op));
    for (TextView known : kOperations) {
      if (normalised == known) f.op = normalised;
    }
  }
  if (const base::Json* args = in.find("args"); args && args->is_object()) f.args = JsonMap(*args);
  if (const base::Json* text = in.find("replacementText"); text && text->is_string()) {
    const std::string& utf8 = text->get_ref<const std::string&>();
    if (!utf8.empty()) f.replacementText = toText(utf8);
  }
  if (in.failed()) return in.failure();
  return ContextualEditOperation(std::move(f));
}

}  // namespace app
