#pragma once
// The contextual-edit mode of the dictation session: the stretch an edit
// works on, the classifier's verdict and what an applied edit leaves for
// the undo. Their string forms never show the field's text.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/session_enums.h"
#include "app/store/records/decoded.h"
#include "app/store/records/record.h"
#include "base/json_fwd.h"

namespace app {

// The failure when the classifier cannot classify a command. No value
// equality.
struct ContextualEditClassifyExceptionFields {
  static constexpr bool kValueEquality = false;
  Text message{};

  // "ContextualEditClassifyException: <message>".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(ContextualEditClassifyException, message);

// The stretch of the focused field that a contextual edit works on.
struct ContextualEditScopeFields {
  // First character index in the field.
  std::int64_t start = 0;
  // Index after the last character.
  std::int64_t end = 0;
  // The stretch's current text.
  Text text{};
  ContextualEditScopeKind kind = ContextualEditScopeKind::selection;

  // "ContextualEditScope(ContextualEditScopeKind.paragraph, 40-160, 120
  // chars)".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(ContextualEditScope, start, end, text, kind);

// The classifier's verdict on a spoken command. No string form of its own:
// it prints as its type name.
struct ContextualEditOperationFields {
  static constexpr bool kTypeNameOnly = true;
  // "format_bullets", "format_numbered", "make_concise", "fix_grammar",
  // "replace_all", "transform" or "unknown".
  Text op = U"unknown";
  JsonMap args{};
  // The text to put in place of the scope, for operations that supply it.
  std::optional<Text> replacementText{};
};
APP_RECORD(ContextualEditOperation, op, args, replacementText);

// Usable when `op` is neither empty nor "unknown".
bool isUsable(const ContextualEditOperation& operation);

// From the classifier's JSON object: `op` trimmed and lower-cased, and
// "unknown" unless it is one of the six operations (a value that is not
// text fails the read); `args` when it is an object, else empty;
// `replacementText` only when it is a non-empty text.
Decoded<ContextualEditOperation> contextualEditOperationFromJson(const base::Json& object);

// What an applied contextual edit leaves for the undo. No string form of its
// own: it prints as its type name.
struct ContextualEditUndoFields {
  static constexpr bool kTypeNameOnly = true;
  // Where the edit was written.
  std::int64_t start = 0;
  // The scope's text before the edit.
  Text previousText{};
  // The text that the edit wrote.
  Text appliedText{};
};
APP_RECORD(ContextualEditUndo, start, previousText, appliedText);

}  // namespace app
