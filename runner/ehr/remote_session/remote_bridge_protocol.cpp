#include "runner/ehr/remote_session/remote_bridge_protocol.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/ascii.h"
#include "base/json.h"

namespace runner::ehr {

namespace {

void appendInt(std::string& out, std::int32_t value) { out += std::to_string(value); }

// "{\"type\":\"TYPE\"" with the escaped text member, closed by the id.
std::string textRequest(std::string_view type, std::string_view member, std::string_view text) {
  std::string out = "{\"type\":\"";
  out += type;
  out += "\",\"";
  out += member;
  out += "\":\"";
  out += EscapeBridgeText(text);
  return out;
}

const base::Json* findMember(const base::Json& object, std::string_view name, bool ignore_case) {
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (ignore_case ? base::equals_ascii_ignoring_case(key, name) : key == name) return &it.value();
  }
  return nullptr;
}

std::int32_t integerPart(const base::Json* value) {
  if (value == nullptr || !value->is_number()) return 0;
  const double number = value->get<double>();
  if (std::isnan(number)) return 0;
  const double whole = std::trunc(number);
  if (whole >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (whole <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(whole);
}

}  // namespace

bool IsAcceptedFrameLength(std::uint32_t length) { return length >= 1 && length <= kMaxBridgeFrameBody; }

std::string EncodeBridgeFrame(std::string_view body) {
  const auto length = static_cast<std::uint32_t>(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
  frame.append(body);
  return frame;
}

std::uint32_t DecodeFrameLength(const unsigned char prefix[4]) {
  return static_cast<std::uint32_t>(prefix[0]) | (static_cast<std::uint32_t>(prefix[1]) << 8) |
         (static_cast<std::uint32_t>(prefix[2]) << 16) | (static_cast<std::uint32_t>(prefix[3]) << 24);
}

// The bridge's format escapes five characters and nothing else: every
// other byte, another control character or a byte of a multi-byte
// character, goes as it is.
std::string EscapeBridgeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string TypeMemberText(std::string_view kind) {
  std::string out = "\"type\":\"";
  out += kind;
  out += '"';
  return out;
}

bool HasTypeMember(std::string_view body, std::string_view kind) {
  return body.find(TypeMemberText(kind)) != std::string_view::npos;
}

bool IsResultOk(std::string_view body) { return body.find("\"ok\":true") != std::string_view::npos; }

BridgeMessageKind ClassifyBridgeMessage(std::string_view body, std::string_view awaited_type) {
  if (HasTypeMember(body, "READY")) return BridgeMessageKind::Ready;
  if (HasTypeMember(body, "MEDITECH_FOCUS") || HasTypeMember(body, "MEDITECH_CONNECTION")) {
    return BridgeMessageKind::MeditechEvent;
  }
  if (HasTypeMember(body, "DIAG")) return BridgeMessageKind::Diagnostic;
  if (HasTypeMember(body, awaited_type)) return BridgeMessageKind::Awaited;
  return BridgeMessageKind::Unexpected;
}

std::string PingRequest() { return "{\"type\":\"PING\",\"id\":\"1\"}"; }

std::string FocusInfoRequest(std::int32_t before, std::int32_t after) {
  std::string out = "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\"";
  if (before > 0 && after > 0) {
    out += ",\"windowBeforeChars\":";
    appendInt(out, before);
    out += ",\"windowAfterChars\":";
    appendInt(out, after);
  }
  out += '}';
  return out;
}

std::string ConnectionProbeRequest() { return "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"conn\"}"; }

std::string CommitTextRequest(std::string_view text) {
  return textRequest("COMMIT_TEXT", "text", text) + "\",\"id\":\"1\"}";
}

std::string InsertMacroRequest(std::string_view text) {
  return textRequest("INSERT_MACRO", "text", text) + "\",\"id\":\"1\"}";
}

std::string SetSelectionRequest(std::int32_t start, std::int32_t end) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "{\"type\":\"SET_SELECTION\",\"start\":%d,\"end\":%d,\"id\":\"1\"}", start, end);
  return buffer;
}

std::string SimulateKeyRequest(std::int32_t vk, bool ctrl, bool shift, bool alt, std::int32_t count) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "{\"type\":\"SIMULATE_KEY\",\"vk\":%d,\"ctrl\":%s,\"shift\":%s,\"alt\":%s,\"count\":%d,\"id\":\"1\"}", vk,
                ctrl ? "true" : "false", shift ? "true" : "false", alt ? "true" : "false", count);
  return buffer;
}

std::string TabNavigateRequest(bool next) {
  std::string out = "{\"type\":\"TAB_NAVIGATE\",\"direction\":\"";
  out += next ? "next" : "previous";
  out += "\",\"id\":\"1\"}";
  return out;
}

std::string MeditechPlainRequest(std::string_view type) {
  std::string out = "{\"type\":\"";
  out += type;
  out += "\",\"id\":\"1\"}";
  return out;
}

std::string MeditechControlRequest(std::string_view type, std::string_view control_id) {
  return textRequest(type, "controlId", control_id) + "\",\"id\":\"1\"}";
}

std::string MeditechSetRangeRequest(std::string_view control_id, std::int32_t point, std::int32_t extent) {
  std::string out = textRequest("MEDITECH_SET_RANGE", "controlId", control_id);
  out += "\",\"point\":";
  appendInt(out, point);
  out += ",\"extent\":";
  appendInt(out, extent);
  out += ",\"id\":\"1\"}";
  return out;
}

std::string MeditechWriteRequest(std::string_view control_id, std::int32_t point, std::int32_t extent,
                                 std::string_view text) {
  std::string out = textRequest("MEDITECH_WRITE", "controlId", control_id);
  out += "\",\"point\":";
  appendInt(out, point);
  out += ",\"extent\":";
  appendInt(out, extent);
  out += ",\"text\":\"";
  out += EscapeBridgeText(text);
  out += "\",\"id\":\"1\"}";
  return out;
}

std::string ReadBridgeString(const base::Json& object, std::string_view name) {
  const base::Json* value = findMember(object, name, true);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::int32_t ReadBridgeInt(const base::Json& object, std::string_view name) {
  return integerPart(findMember(object, name, true));
}

bool ReadBridgeBool(const base::Json& object, std::string_view name) {
  const base::Json* value = findMember(object, name, true);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool ReadExactBool(const base::Json& object, std::string_view name) {
  const base::Json* value = findMember(object, name, false);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::int32_t ReadExactInt(const base::Json& object, std::string_view name) {
  return integerPart(findMember(object, name, false));
}

std::optional<base::Json> ParseBridgeObject(std::string_view body) {
  base::JsonParseError error;
  base::Json parsed = base::parse_outside_json(body, error);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

CitrixFocusInfo ReadFocusInfo(const base::Json& reply) {
  CitrixFocusInfo info;
  info.text = ReadBridgeString(reply, "text");
  info.caretPosition = ReadBridgeInt(reply, "caretPosition");
  info.selectionStart = ReadBridgeInt(reply, "selectionStart");
  info.selectionEnd = ReadBridgeInt(reply, "selectionEnd");
  info.hasFocus = ReadBridgeBool(reply, "hasFocus");
  info.isTextWindowed = ReadExactBool(reply, "isTextWindowed");
  info.textSliceStartOffset = ReadExactInt(reply, "textSliceStartOffset");
  info.textWindowClippedStart = ReadExactBool(reply, "textWindowClippedStart");
  info.textWindowClippedEnd = ReadExactBool(reply, "textWindowClippedEnd");
  return info;
}

BridgeDiagnostic ReadBridgeDiagnostic(const base::Json& message) {
  BridgeDiagnostic diagnostic;
  diagnostic.severity = ReadBridgeString(message, "severity");
  diagnostic.code = ReadBridgeString(message, "code");
  diagnostic.surface = ReadBridgeString(message, "surface");
  diagnostic.operation = ReadBridgeString(message, "operation");
  diagnostic.reason = ReadBridgeString(message, "reason");
  diagnostic.detail = ReadBridgeString(message, "detail");
  const base::Json* win_error = findMember(message, "winError", true);
  if (win_error != nullptr && win_error->is_number()) diagnostic.winError = integerPart(win_error);
  const base::Json* dropped = findMember(message, "dropped", true);
  if (dropped != nullptr && dropped->is_number()) diagnostic.dropped = integerPart(dropped);
  return diagnostic;
}

}  // namespace runner::ehr
