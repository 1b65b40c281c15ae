#pragma once
// The contextual edit's operations, carried out on the scope's text: list
// formatting (bullets, numbers, back to prose), plain replacement, and the
// rewrites whose text the classifier supplies.
#include <optional>
#include <string>
#include <vector>

#include "app/store/enums/session_enums.h"
#include "app/store/records/contextual_edit_records.h"
#include "app/store/records/text.h"

namespace app {

struct ListLine {
  EntryKind kind = EntryKind::item;
  Text text;
  bool operator==(const ListLine&) const = default;
};

// The text's lines as list entries: markers removed, "Label:" headers split
// off with the sentences after them as items, runs of blank lines kept as
// one.
std::vector<ListLine> parseListLines(TextView text);

// "• " items under their headers; with args "direction" "to_prose" the
// list's lines joined back into one paragraph instead.
Text toBulletList(TextView text, const JsonMap& args);

// Numbered items, separated by an empty line except right after their
// header; numbering starts again after every header.
Text toNumberedList(TextView text);

// The replacement with the scope's edge spaces: a space in front (behind)
// when the scope has one there and the replacement does not.
Text keepEdgeSpaces(TextView scopeText, TextView replacement);

struct EditOperationOutcome {
  std::optional<Text> text;
  // Why the operation could not run (a malformed argument).
  std::string error;
};

EditOperationOutcome applyContextualEditOperation(TextView scopeText, const ContextualEditOperation& operation);

}  // namespace app
