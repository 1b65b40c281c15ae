#pragma once
// Flow fill: the field mapper's reply, the outcome of one fill and what its
// undo needs. Their string forms never show the filled values.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/store/records/decoded.h"
#include "app/store/records/record.h"
#include "base/json_fwd.h"

namespace app {

// The failure when the field mapper cannot map. No value equality.
struct FlowMapperExceptionFields {
  static constexpr bool kValueEquality = false;
  Text message{};

  // "FlowMapperException: <message>".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(FlowMapperException, message);

// One field of the mapper's reply.
struct FlowFieldMappingFields {
  // The template field that the value belongs to.
  Text fieldId{};
  // The value to fill in; absent means the field keeps its default.
  std::optional<Text> content{};
  std::optional<double> confidence{};

  // "FlowFieldMapping(\"Plan\", filled: true, 12 chars)" or "..., filled:
  // false, default)".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(FlowFieldMapping, fieldId, content, confidence);

// The mappings of a mapper reply: one for each requested field in the
// request's order, with content when the reply's value for it is a
// non-empty text, then one for each further key whose value is a non-empty
// text. A reply without a "mappings" object fails (the fill then fails with
// a FlowMapperException).
Decoded<List<FlowFieldMapping>> flowMappingsFromReply(const base::Json& reply,
                                                      std::span<const Text> requestedFieldIds);

// One piece of a flow fill's change. It prints as its type name.
struct FlowUndoPieceFields {
  static constexpr bool kTypeNameOnly = true;
  std::int64_t start = 0;
  Text previousText{};
  Text afterText{};
};
APP_RECORD(FlowUndoPiece, start, previousText, afterText);

// What is needed to undo one flow fill. It prints as its type name.
struct FlowUndoInfoFields {
  static constexpr bool kTypeNameOnly = true;
  // Where the filled region begins.
  std::int64_t start = 0;
  // The region before and after the fill.
  Text previousText{};
  Text afterText{};
  // The writes after the first when the fill was written in pieces (the
  // browser text pattern); empty otherwise.
  List<FlowUndoPiece> pieces{};
};
APP_RECORD(FlowUndoInfo, start, previousText, afterText, pieces);

// The outcome of one flow fill. No value equality.
struct FlowResultFields {
  static constexpr bool kValueEquality = false;
  bool success = false;
  List<FlowFieldMapping> mappings{};
  std::int64_t totalFields = 0;
  std::int64_t filledFields = 0;
  std::int64_t defaultedFields = 0;
  std::optional<Text> error{};
  // The fill's write plan, which the undo uses.
  std::optional<FlowUndoInfo> fillPlan{};
  // How long the model's mapping took.
  std::optional<std::int64_t> mappingLatencyMs{};

  // "FlowResult(success: true, 3/5 filled, 2 defaulted[, error: ...])".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(FlowResult, success, mappings, totalFields, filledFields, defaultedFields, error, fillPlan,
           mappingLatencyMs);

}  // namespace app
