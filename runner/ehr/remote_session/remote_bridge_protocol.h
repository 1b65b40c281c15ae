#pragma once
// The wire form of the link to the bridge program inside a remote session:
// frames (a 4-byte little-endian body length, then one JSON object as UTF-8),
// the request texts, and how a reply is told apart. Pure functions; the
// socket and its timing are CitrixBridgeClient's.
//
// Replies are recognised by the raw bytes of their compact "type" member
// ("\"type\":\"RESULT\""), never by parsing: a bridge that writes the member
// with white space is not recognised. Inside a JSON string the quotes of such
// a text are escaped, so a "type" text in a string never matches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace runner::ehr {

// A received body length must lie in 1..kMaxBridgeFrameBody.
inline constexpr std::uint32_t kMaxBridgeFrameBody = 1048576;

bool IsAcceptedFrameLength(std::uint32_t length);
// The 4-byte prefix and the body, back to back.
std::string EncodeBridgeFrame(std::string_view body);
std::uint32_t DecodeFrameLength(const unsigned char prefix[4]);

// The text between the quotes of a request's string: tab, LF, CR, quote
// and backslash by their two-character escapes; every other byte, other
// control characters and those of multi-byte UTF-8 characters included, as
// it is.
std::string EscapeBridgeText(std::string_view text);

// The exact bytes a compact type member of `kind` has: "type":"KIND".
std::string TypeMemberText(std::string_view kind);
bool HasTypeMember(std::string_view body, std::string_view kind);
// A RESULT counts as success only when its raw text holds "ok":true.
bool IsResultOk(std::string_view body);

// What a received body is, in the order the client tests it.
enum class BridgeMessageKind { Ready, MeditechEvent, Diagnostic, Awaited, Unexpected };
BridgeMessageKind ClassifyBridgeMessage(std::string_view body, std::string_view awaited_type);

// The request texts.
std::string PingRequest();
// Windowed (with the two counts) only when both are above 0.
std::string FocusInfoRequest(std::int32_t before, std::int32_t after);
std::string ConnectionProbeRequest();
std::string CommitTextRequest(std::string_view text);
std::string InsertMacroRequest(std::string_view text);
std::string SetSelectionRequest(std::int32_t start, std::int32_t end);
std::string SimulateKeyRequest(std::int32_t vk, bool ctrl, bool shift, bool alt, std::int32_t count);
std::string TabNavigateRequest(bool next);
// MEDITECH_IS_CONNECTED, MEDITECH_INITIALIZE, MEDITECH_GET_CONTROL.
std::string MeditechPlainRequest(std::string_view type);
// MEDITECH_READ, MEDITECH_GET_RANGE.
std::string MeditechControlRequest(std::string_view type, std::string_view control_id);
std::string MeditechSetRangeRequest(std::string_view control_id, std::int32_t point, std::int32_t extent);
std::string MeditechWriteRequest(std::string_view control_id, std::int32_t point, std::int32_t extent,
                                 std::string_view text);

// Reading a parsed reply's members. Names are matched ignoring case; a string
// that is absent or not a string reads as empty; an integer is a number's
// integer part as a signed 32-bit value (0 when absent or not a number); a
// boolean is true only for JSON true.
std::string ReadBridgeString(const base::Json& object, std::string_view name);
std::int32_t ReadBridgeInt(const base::Json& object, std::string_view name);
bool ReadBridgeBool(const base::Json& object, std::string_view name);
// Exact-name forms, for the windowing members of FOCUS_INFO.
bool ReadExactBool(const base::Json& object, std::string_view name);
std::int32_t ReadExactInt(const base::Json& object, std::string_view name);
// An object parsed from outside text; nullopt when it is not a JSON object.
std::optional<base::Json> ParseBridgeObject(std::string_view body);

struct CitrixFocusInfo {
  std::string text;
  std::int32_t caretPosition = 0;
  std::int32_t selectionStart = 0;
  std::int32_t selectionEnd = 0;
  bool hasFocus = false;
  bool isTextWindowed = false;
  std::int32_t textSliceStartOffset = 0;
  bool textWindowClippedStart = false;
  bool textWindowClippedEnd = false;
  bool operator==(const CitrixFocusInfo&) const = default;
};
CitrixFocusInfo ReadFocusInfo(const base::Json& reply);

struct BridgeDiagnostic {
  std::string severity, code, surface, operation, reason, detail;
  std::optional<std::int32_t> winError;
  std::optional<std::int32_t> dropped;
  bool operator==(const BridgeDiagnostic&) const = default;
};
BridgeDiagnostic ReadBridgeDiagnostic(const base::Json& message);

struct MeditechFocusEvent {
  bool focused = false;
  std::string controlId;
  std::string reason;
};
struct MeditechConnectionEvent {
  bool connected = false;
  std::int32_t extensionVersion = 0;
  // The compact JSON text of the "extension" object; empty when it is not one.
  std::string extensionIdentity;
};

}  // namespace runner::ehr
