#include "app/account/assistant/assistant_stream_parser.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "base/json.h"
#include "base/utf.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AssistantSSEService";
constexpr std::string_view kWhitespace = " \t\r\n\f\v";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

// A member that must be text when it is there.
std::optional<std::string> optionalText(const base::Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  if (!found->is_string()) throw std::runtime_error(std::string("\"") + name + "\" is not text");
  return found->get<std::string>();
}

SSEEvent eventOf(std::optional<std::string> name, std::string data, std::optional<std::string> id = std::nullopt,
                 std::optional<std::int64_t> retry = std::nullopt) {
  return SSEEvent({.id = id ? std::optional<Text>(toText(*id)) : std::nullopt,
                   .event = name ? std::optional<Text>(toText(*name)) : std::nullopt,
                   .data = toText(data),
                   .retry = retry});
}

bool isObjectMember(const base::Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_object();
}

// How many bytes the sequence led by `lead` takes; 0 for a byte no
// sequence starts with.
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `tail` (shorter than its sequence) can still become a
// well-formed character.
bool couldComplete(std::string_view tail) {
  const auto lead = static_cast<unsigned char>(tail[0]);
  const std::size_t length = sequenceLength(lead);
  if (length == 0 || tail.size() >= length) return false;
  for (std::size_t i = 1; i < tail.size(); ++i) {
    const auto byte = static_cast<unsigned char>(tail[i]);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (i == 1 && lead == 0xE0) low = 0xA0;
    if (i == 1 && lead == 0xED) high = 0x9F;
    if (i == 1 && lead == 0xF0) low = 0x90;
    if (i == 1 && lead == 0xF4) high = 0x8F;
    if (byte < low || byte > high) return false;
  }
  return true;
}

}  // namespace

std::string StreamErrorChunk::text() const {
  return "HTTP " + std::to_string(error_->code) + ": " + toUtf8(error_->message);
}

std::optional<SSEEvent> parseStreamChunk(const base::Json& object) {
  const std::optional<std::string> type = optionalText(object, "type");
  if (type == "error") {
    AssistantStreamErrorFields fields;
    if (const auto code = object.find("code"); code != object.end()) {
      if (!code->is_number_integer()) throw std::runtime_error("\"code\" is not an integer");
      fields.code = code->get<std::int64_t>();
    }
    if (const std::optional<std::string> message = optionalText(object, "message")) fields.message = toText(*message);
    optionalText(object, "error_type");
    throw StreamErrorChunk(AssistantStreamError(std::move(fields)));
  }
  if ((type == "text" || type == "text_final") && isObjectMember(object, "chunk")) {
    const base::Json& chunk = object.at("chunk");
    if (const auto text = chunk.find("text"); text != chunk.end() && text->is_string()) {
      return eventOf(kCopilotChunkEvent, text->get<std::string>());
    }
  }
  if (type == "tool_status" && isObjectMember(object, "chunk")) {
    return eventOf(kToolStatusEvent, object.at("chunk").dump());
  }
  if (type == "messages_saved") {
    if (const auto messages = object.find("messages"); messages != object.end() && messages->is_array()) {
      return eventOf(kMessagesSavedEvent, messages->dump());
    }
  }
  if (const auto data = object.find("data"); data != object.end() && data->is_string()) {
    return eventOf(optionalText(object, "event"), data->get<std::string>(), optionalText(object, "id"));
  }
  if (const auto text = object.find("text"); text != object.end() && text->is_string()) {
    return eventOf(kCopilotChunkEvent, text->get<std::string>());
  }
  return std::nullopt;
}

void AssistantStreamParser::reset() {
  buffer_.clear();
  partial_.clear();
  fault_.reset();
  frontChanged();
}

void AssistantStreamParser::frontChanged() {
  blockSearch_ = 0;
  scanned_ = 0;
  depth_ = 0;
  inString_ = false;
  escaped_ = false;
}

void AssistantStreamParser::fail(StreamRead& read, StreamFault fault) {
  if (logging_ != nullptr) logging_->error("Error processing chunk: " + fault.message, kTag, {});
  fault_ = fault;
  read.fault = std::move(fault);
}

bool AssistantStreamParser::decode(std::string_view bytes, StreamRead& read) {
  std::string text = std::move(partial_);
  partial_.clear();
  text.append(bytes);
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = base::well_formed_sequence_length(text, at);
    if (length != 0) {
      at += length;
      continue;
    }
    if (couldComplete(std::string_view(text).substr(at))) {
      partial_ = text.substr(at);
      text.resize(at);
      break;
    }
    fail(read, StreamFault{.chunk = std::nullopt, .message = "The reply is not UTF-8 text"});
    return false;
  }
  buffer_ += text;
  return true;
}

StreamRead AssistantStreamParser::feed(std::string_view bytes) {
  StreamRead read;
  if (fault_) return read;
  if (!decode(bytes, read)) return read;
  try {
    takeBlocks(read);
    takeBareObjects(read);
  } catch (const StreamErrorChunk& chunk) {
    fail(read, StreamFault{.chunk = chunk.error(), .message = chunk.text()});
    return read;
  }
  if (buffer_.size() > kStreamBufferLimit) {
    fail(read, StreamFault{.chunk = std::nullopt,
                           .message = "More than " + std::to_string(kStreamBufferLimit) +
                                      " bytes of the reply arrived without an end"});
  }
  return read;
}

void AssistantStreamParser::takeBlocks(StreamRead& read) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = buffer_.find("\n\n", std::max(start, blockSearch_));
    if (end == std::string::npos) break;
    const std::string_view block = std::string_view(buffer_).substr(start, end - start);
    start = end + 2;
    blockSearch_ = start;
    if (trimmed(block).empty()) continue;
    if (std::optional<SSEEvent> event = parseBlock(block, read)) read.events.push_back(std::move(*event));
  }
  if (start > 0) {
    buffer_.erase(0, start);
    frontChanged();
  }
  // The pair may straddle this read and the next.
  blockSearch_ = buffer_.empty() ? 0 : buffer_.size() - 1;
}

std::optional<SSEEvent> AssistantStreamParser::parseBlock(std::string_view block, StreamRead& read) {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::string data;
  std::optional<std::int64_t> retry;
  std::size_t lineStart = 0;
  while (lineStart <= block.size()) {
    std::size_t lineEnd = block.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = block.size();
    const std::string_view line = block.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    if (line.starts_with("id:")) {
      id = std::string(trimmed(line.substr(3)));
      lastEventId_ = *id;
    } else if (line.starts_with("event:")) {
      name = std::string(trimmed(line.substr(6)));
    } else if (line.starts_with("data:")) {
      std::string_view rest = line.substr(5);
      if (rest.starts_with(' ')) rest.remove_prefix(1);
      data += rest;
    } else if (line.starts_with("retry:")) {
      const std::string value(trimmed(line.substr(6)));
      std::size_t used = 0;
      std::int64_t number = 0;
      try {
        number = std::stoll(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != value.size()) {
        if (logging_ != nullptr) {
          logging_->error("Error parsing SSE event: retry is not a number: " + value, kTag, {});
        }
        return std::nullopt;
      }
      retry = number;
    }
  }
  if (trimmed(data) == "[DONE]") {
    read.done = true;
    return std::nullopt;
  }
  base::JsonParseError error;
  const base::Json parsed = base::parse_outside_json(data, error);
  if (parsed.is_object()) {
    try {
      if (std::optional<SSEEvent> event = parseStreamChunk(parsed)) return event;
    } catch (const StreamErrorChunk&) {
      // A framed error chunk ends the reply as a stream error, as a bare
      // one does: shown as a finished reply it would pass for an answer.
      throw;
    } catch (const std::exception& wrongType) {
      if (logging_ != nullptr) logging_->warning(std::string("Failed to parse JSON chunk: ") + wrongType.what(), kTag, {});
    }
  }
  if (data.empty()) return std::nullopt;
  return eventOf(name, std::move(data), id, retry);
}

void AssistantStreamParser::takeBareObjects(StreamRead& read) {
  for (;;) {
    const std::size_t first = buffer_.find_first_not_of(kWhitespace);
    if (first == std::string::npos) return;
    // Only an object at the front is a bare one: anything else is a framed
    // block still waiting for its blank line.
    if (buffer_[first] != '{') return;
    if (first > 0) {
      buffer_.erase(0, first);
      frontChanged();
    }
    std::optional<std::size_t> end;
    for (std::size_t i = scanned_; i < buffer_.size(); ++i) {
      const char c = buffer_[i];
      if (escaped_) {
        escaped_ = false;
      } else if (inString_) {
        if (c == '\\') escaped_ = true;
        if (c == '"') inString_ = false;
      } else if (c == '"') {
        inString_ = true;
      } else if (c == '{') {
        ++depth_;
      } else if (c == '}' && --depth_ == 0) {
        end = i;
        break;
      }
    }
    if (!end) {
      scanned_ = buffer_.size();
      return;
    }
    const std::string cut = buffer_.substr(0, *end + 1);
    buffer_.erase(0, *end + 1);
    frontChanged();
    base::JsonParseError error;
    const base::Json parsed = base::parse_outside_json(cut, error);
    if (!parsed.is_object()) {
      if (logging_ != nullptr) logging_->warning("Failed to parse JSON chunk, skipping: " + error.message, kTag, {});
      continue;
    }
    try {
      if (std::optional<SSEEvent> event = parseStreamChunk(parsed)) read.events.push_back(std::move(*event));
    } catch (const StreamErrorChunk& chunk) {
      if (logging_ != nullptr) logging_->error("ErrorEvent detected, stopping stream: " + chunk.text(), kTag, {});
      throw;
    } catch (const std::exception& wrongType) {
      if (logging_ != nullptr) {
        logging_->warning(std::string("Failed to parse JSON chunk, skipping: ") + wrongType.what(), kTag, {});
      }
    }
  }
}

}  // namespace app
