#pragma once
// The assistant's chat routes of each signed-in account, in memory:
//   GET    /v1/tarvik/copilot_v2/chats?offset=&limit=   the account's chats, newest first
//   POST   /v1/tarvik/copilot_v2/chats {"title"}        a new chat: {chat_id (a number), title,
//                                                       created_at, updated_at}
//   POST   …/chats/<id>/title {"assistant_message"}     the server's title, kept: {title, reason}
//   GET    …/chats/<id>/messages?offset=&limit=         the chat's saved messages, oldest first
//   PUT    …/chats/<id>/messages/feedback {message_ids, good_response, feedback,
//          feedback_category}                           kept on the messages, 200
//   DELETE …/chats/<id>                                 200, the chat and its messages gone
//   POST   …/chats/<id>/messages {user_message, model, product, sent_ts[,
//          regenerate_message_id]}                      the streamed reply (below)
// A chat the account lacks gets 404, a body of another shape 422; the caller
// has checked the bearer.
//
// The streamed reply is a chunked "text/event-stream" body of framed blocks
// ("data: <json>\n\n"), each its own piece after kStreamPieceDelay: a tool
// step loading, the same step SUCCESS, the answer's text in several pieces
// with "messages_saved" (the question and the answer under numeric ids)
// among them, then "[DONE]". The question and the answer are kept before the
// first piece goes. A stream fault set by a test changes every reply until
// it is cleared.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

inline constexpr std::string_view kAssistantChatsPath = "/v1/tarvik/copilot_v2/chats";
inline constexpr std::chrono::milliseconds kStreamPieceDelay{25};

// How a streamed reply goes wrong. The default one is the stand-in's own
// reply.
struct AssistantStreamFault {
  // This status (401, 503...) with a JSON detail in place of the stream.
  std::optional<int> status = std::nullopt;
  std::string detail = "scripted failure";
  // The chunks as bare JSON objects, one a line, without framing or
  // "[DONE]".
  bool bare_objects = false;
  // Each piece cut after the first byte of each character of more than one
  // byte, and each framed block cut between its "}" and its blank line.
  bool split_inside_characters = false;
  bool split_before_blank_lines = false;
  // Pieces of at most this many bytes (0: as they come); 1 splits at every byte.
  std::size_t piece_bytes = 0;
  // After the first text piece: this error chunk (framed or bare as the
  // rest), then the body's end; nothing is kept.
  std::optional<base::Json> error_chunk = std::nullopt;
  // After the first text piece: nothing more, the connection held open
  // (silence), or closed without the body's end (close); nothing is kept.
  ChunkedEnd end = ChunkedEnd::finish;
  // The pieces after the first `hold_after` text pieces wait until the gate
  // opens: a test sees the reply half written for as long as it needs.
  std::shared_ptr<const ReplyGate> hold = {};
  std::size_t hold_after = 1;
  // The delay before each piece.
  std::chrono::milliseconds piece_delay = kStreamPieceDelay;
  // These pieces, each written as given, in place of the stand-in's (the
  // other members but `status`, `piece_delay` and `end` unused).
  std::optional<std::vector<std::string>> pieces = std::nullopt;
};

// The answer the stand-in streams for a question, and the title it gives a
// chat whose first question this is. The answer has characters of two,
// three and four bytes.
std::string assistant_stand_in_answer(std::string_view question);
std::string assistant_stand_in_title(std::string_view question);
// The answer's text pieces, in order.
std::vector<std::string> assistant_stand_in_pieces(std::string_view question);
inline constexpr std::string_view kStandInToolStep = "Searching the clinical guidelines";

class AssistantEndpoints {
 public:
  static bool serves(std::string_view path);

  // None for a path that is not one of these; the caller has found the
  // account.
  std::optional<ProxyHttpReply> answer(std::int64_t account_id, std::string_view method, std::string_view path,
                                       std::string_view body, std::string_view query);

  void set_stream_fault(AssistantStreamFault fault);
  void clear_stream_fault();

  // A chat of the account, as a create request makes it; its id.
  std::int64_t add_chat(std::int64_t account_id, std::string title);
  // The account's chats, newest first, as the list answers them.
  base::Json chats(std::int64_t account_id) const;
  // A chat's messages, oldest first, as the list answers them.
  base::Json messages(std::int64_t account_id, std::int64_t chat_id) const;
  // The bodies of the streamed replies' requests and of the feedback
  // requests so far, as sent.
  std::vector<std::string> stream_requests() const;
  std::vector<std::string> feedback_requests() const;

 private:
  struct Chat {
    std::int64_t id = 0;
    std::string title;
    std::string created_at;
    std::string updated_at;
    std::vector<base::Json> messages;
  };
  using Chats = std::map<std::int64_t, Chat>;

  // Under the lock.
  Chat& make_chat(Chats& chats, std::string title);
  ProxyHttpReply stream_reply(std::int64_t account_id, Chat& chat, const base::Json& request);
  Chat* find_chat(std::int64_t account_id, std::int64_t chat_id);
  const Chat* find_chat(std::int64_t account_id, std::int64_t chat_id) const;

  mutable std::mutex mutex_;
  std::map<std::int64_t, Chats> accounts_;
  std::int64_t next_chat_id_ = 501;
  std::int64_t next_message_id_ = 9001;
  AssistantStreamFault fault_;
  std::vector<std::string> stream_requests_;
  std::vector<std::string> feedback_requests_;
};

}  // namespace corvane::tools
