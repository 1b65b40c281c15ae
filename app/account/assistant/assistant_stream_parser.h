#pragma once
// The chunk handler of the assistant's streamed reply: the body's bytes,
// read by read, decoded as strict UTF-8 (a character split between reads
// is decoded whole), cut into blank-line framed blocks and bare JSON
// objects, and turned into the events the reply is made of.
//
// A reply ends as a stream error when the body is not UTF-8, when more
// than kStreamBufferLimit bytes wait without a block end, or when the
// backend sends an "error" chunk, framed or bare.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/records/assistant_records.h"
#include "base/json_fwd.h"

namespace app {

class LoggingService;

inline constexpr std::size_t kStreamBufferLimit = std::size_t{1} << 20;
inline constexpr char kCopilotChunkEvent[] = "copilot-chunk";
inline constexpr char kToolStatusEvent[] = "tool-status";
inline constexpr char kMessagesSavedEvent[] = "messages-saved";

// Why a reply stream ended in error: an "error" chunk (its code and
// message), or a body that could not be read (message only).
struct StreamFault {
  std::optional<AssistantStreamError> chunk;
  std::string message;
};

// What one read of the body gave, in order.
struct StreamRead {
  std::vector<SSEEvent> events;
  // A "[DONE]" block came: the reply is complete; the body may go on.
  bool done = false;
  // Set once the stream has failed; later reads give nothing.
  std::optional<StreamFault> fault;
};

// The backend's error chunk: code and message, with their defaults.
class StreamErrorChunk {
 public:
  explicit StreamErrorChunk(AssistantStreamError error) : error_(std::move(error)) {}
  const AssistantStreamError& error() const { return error_; }
  // "HTTP <code>: <message>".
  std::string text() const;

 private:
  AssistantStreamError error_;
};

// One JSON chunk as an event, none when no rule fits. Throws
// StreamErrorChunk for a chunk of type "error", std::runtime_error for a
// member of the wrong type.
std::optional<SSEEvent> parseStreamChunk(const base::Json& object);

class AssistantStreamParser {
 public:
  explicit AssistantStreamParser(LoggingService* logging = nullptr) : logging_(logging) {}

  StreamRead feed(std::string_view bytes);
  // A new reply: the buffers and the fault go, the last event id stays.
  void reset();
  // The trimmed value of the newest "id:" line, "" before any.
  const std::string& lastEventId() const { return lastEventId_; }

 private:
  // One framed block: its event, none for "[DONE]", an empty or unusable
  // block; throws StreamErrorChunk for an error chunk.
  std::optional<SSEEvent> parseBlock(std::string_view block, StreamRead& read);
  void takeBlocks(StreamRead& read);
  void takeBareObjects(StreamRead& read);
  bool decode(std::string_view bytes, StreamRead& read);
  void fail(StreamRead& read, StreamFault fault);
  // The buffer's front changed: any scan restarts.
  void frontChanged();

  LoggingService* logging_;
  std::string lastEventId_;
  // Decoded text not yet cut into blocks or objects.
  std::string buffer_;
  // The bytes of a character whose end has not arrived yet.
  std::string partial_;
  // Where the next blank-line search starts, and the bare-object scan's
  // marks, so that a long block or object is scanned once.
  std::size_t blockSearch_ = 0;
  std::size_t scanned_ = 0;
  int depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  std::optional<StreamFault> fault_;
};

}  // namespace app
